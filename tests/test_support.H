//
// Shared helpers for the tests: SVG fixtures, an X display, and reading
// back what an image drew.
//

#ifndef vantrel_test_support_H
#define vantrel_test_support_H

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>
#include <zlib.h>

#include "Fl_SVG_Image.H"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace vt {

/// A document of the given root size holding the given content.
inline std::string svg_doc(const std::string &w, const std::string &h,
                           const std::string &body = "") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w +
         "\" height=\"" + h + "\">" + body + "</svg>";
}

/// Compresses text as one gzip member (gzip = true) or a zlib stream, at
/// the given zlib level (1 is fast, for large texts).
inline std::string compress(const std::string &text, bool gzip, int level = 9) {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, gzip ? 15 + 16 : 15, 8,
               Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, text.size()) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = reinterpret_cast<Bytef *>(&out[0]);
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

/// Reaches the image's protected inflater.
struct Inflater : Fl_SVG_Image {
  using Fl_SVG_Image::decompGZ;
  using Fl_SVG_Image::max_inflated_size;
};

/// The text decompGZ() inflates bytes to, or "(null)" when it refuses them.
inline std::string inflate(const std::string &bytes) {
  char *out = Inflater::decompGZ(bytes.data(), bytes.size());
  if (!out) return "(null)";
  std::string s(out);
  delete[] out;
  return s;
}

/// A temporary file holding the given bytes, removed when destroyed.
class TempFile {
  std::string path_;

public:
  explicit TempFile(const std::string &bytes, const char *suffix = ".svg") {
    char tmpl[] = "/tmp/vantrel-test-XXXXXX";
    int fd = mkstemp(tmpl);
    path_ = std::string(tmpl) + suffix;
    close(fd);
    std::rename(tmpl, path_.c_str());
    FILE *f = std::fopen(path_.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const char *path() const { return path_.c_str(); }
};

/// Opens the X display once (the tests run under Xvfb).
inline void open_display() {
  static bool opened = false;
  if (!opened) {
    fl_open_display();
    opened = true;
  }
}

/// RGB pixels read back from an offscreen drawing.
struct Capture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char *at(int x, int y) const { return &rgb[(y * w + x) * 3]; }
  bool is(int x, int y, int r, int g, int b) const {
    const unsigned char *p = at(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
  }
};

/// Clears a W x H offscreen to (br, bg, bb), runs draw() on it and reads
/// back what was drawn.
inline Capture capture(int W, int H, const std::function<void()> &draw,
                       unsigned char br = 255, unsigned char bg = 255,
                       unsigned char bb = 255) {
  open_display();
  Fl_Offscreen off = fl_create_offscreen(W, H);
  fl_begin_offscreen(off);
  fl_color(br, bg, bb);
  fl_rectf(0, 0, W, H);
  draw();
  Capture c;
  c.w = W;
  c.h = H;
  c.rgb.resize(static_cast<size_t>(W) * H * 3);
  fl_read_image(c.rgb.data(), 0, 0, W, H);
  fl_end_offscreen();
  fl_delete_offscreen(off);
  return c;
}

}  // namespace vt

#endif
