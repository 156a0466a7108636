//
// Shared helpers for the tests: SVG fixtures, compressed streams (zlib's
// and a hand-written deflate writer for bombs), temporary files and
// folders, capture of the process's output, a watchdog, resident memory,
// an X display, and reading back what an image drew.
//

#ifndef vantrel_test_support_H
#define vantrel_test_support_H

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>
#include <zlib.h>

#include "Fl_SVG_Image.H"
#include "document/inflate.H"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vt {

// ------------------------------------------------------------ documents

/// A document of the given root size holding the given content.
inline std::string svg_doc(const std::string &w, const std::string &h,
                           const std::string &body = "") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w +
         "\" height=\"" + h + "\">" + body + "</svg>";
}

/// Text of n bytes that compresses about as well as real drawings: path
/// elements with varied coordinates and colours.
inline std::string varied_text(size_t n) {
  std::string s;
  uint32_t x = 2463534242u;  // xorshift32
  char buf[96];
  while (s.size() < n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const int len = std::snprintf(
        buf, sizeof buf, "<path d='M%u %u L%u %u' fill='#%06x'/>\n", x % 800,
        (x >> 10) % 600, (x >> 3) % 800, (x >> 13) % 600, x & 0xffffff);
    s.append(buf, static_cast<size_t>(len));
  }
  s.resize(n);
  return s;
}

// --------------------------------------------------- compressed streams

/// Compresses text as one gzip member (gzip = true) or a zlib stream, at
/// the given zlib level (1 is fast, for large texts), with an optional
/// preset dictionary (zlib streams only).
inline std::string compress(const std::string &text, bool gzip, int level = 9,
                            const std::string &dictionary = "") {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, gzip ? 15 + 16 : 15, 8,
               Z_DEFAULT_STRATEGY);
  if (!dictionary.empty())
    deflateSetDictionary(&s, reinterpret_cast<const Bytef *>(dictionary.data()),
                         static_cast<uInt>(dictionary.size()));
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

/// What the inflater makes of bytes: the inflated text (every byte, NULs
/// included), "(not compressed)" or "(refused)".
inline std::string inflate(const std::string &bytes,
                           size_t limit = vantrel::max_inflated_size) {
  using Kind = vantrel::Inflation::Kind;
  const vantrel::Inflation r =
      vantrel::inflate_stream(bytes.data(), bytes.size(), limit);
  switch (r.kind) {
  case Kind::not_compressed: return "(not compressed)";
  case Kind::refused: return "(refused)";
  case Kind::inflated: break;
  }
  return std::string(r.text.get(), r.length);
}

/// Four little-endian bytes, as a gzip trailer stores the inflated size.
inline std::string le32(uint64_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

/// Writes a deflate stream bit by bit, least significant bit first.
class BitWriter {
  std::string out_;
  uint32_t acc_ = 0;
  int nbits_ = 0;

public:
  void bits(uint32_t v, int n) {
    acc_ |= v << nbits_;
    nbits_ += n;
    while (nbits_ >= 8) {
      out_ += static_cast<char>(acc_ & 0xff);
      acc_ >>= 8;
      nbits_ -= 8;
    }
  }
  // A Huffman code of n bits, written most significant bit first.
  void code(uint32_t c, int n) {
    for (int i = n - 1; i >= 0; --i) bits((c >> i) & 1, 1);
  }
  // A literal byte in the fixed Huffman code of deflate.
  void literal(unsigned char b) {
    if (b < 144)
      code(0x30 + b, 8);
    else
      code(0x190 + (b - 144), 9);
  }
  std::string finish() {
    if (nbits_) bits(0, 8 - nbits_);
    return out_;
  }
};

/// The CRC-32 of n spaces, by crc32_combine doubling.
inline uLong crc_of_spaces(uint64_t n) {
  uLong crc = 0, piece = crc32(0, reinterpret_cast<const Bytef *>(" "), 1);
  uint64_t piece_len = 1;
  bool first = true;
  for (uint64_t m = n; m; m >>= 1) {
    if (m & 1) {
      crc = first ? piece
                  : crc32_combine(crc, piece, static_cast<z_off_t>(piece_len));
      first = false;
    }
    piece = crc32_combine(piece, piece, static_cast<z_off_t>(piece_len));
    piece_len *= 2;
  }
  return crc;
}

/// One gzip member holding head, then `spaces` spaces, then tail, in a
/// single fixed-Huffman block: each run of 258 spaces is a 15-bit
/// back-reference, so a gigabyte of text fits in a few megabytes. (The
/// back-references reach 16 bytes back rather than 1, which zlib copies
/// several times faster.)
inline std::string gzip_bomb(const std::string &head, uint64_t spaces,
                             const std::string &tail) {
  BitWriter bw;
  bw.bits(1, 1);  // last block
  bw.bits(1, 2);  // fixed Huffman codes
  for (unsigned char ch : head) bw.literal(ch);
  uint64_t left = spaces;
  for (int i = 0; i < 16 && left; ++i, --left) bw.literal(' ');
  for (; left >= 258; left -= 258) {
    bw.code(0xc5, 8);  // length 258 (code 285)
    bw.code(7, 5);     // distance 13 to 16 (code 7)...
    bw.bits(3, 2);     // ...+3: 16
  }
  for (; left; --left) bw.literal(' ');
  for (unsigned char ch : tail) bw.literal(ch);
  bw.code(0, 7);  // end of block (code 256)
  const std::string body = bw.finish();

  uLong crc = crc32(0, reinterpret_cast<const Bytef *>(head.data()),
                    static_cast<uInt>(head.size()));
  crc = crc32_combine(crc, crc_of_spaces(spaces), static_cast<z_off_t>(spaces));
  crc = crc32_combine(crc,
                      crc32(0, reinterpret_cast<const Bytef *>(tail.data()),
                            static_cast<uInt>(tail.size())),
                      static_cast<z_off_t>(tail.size()));
  const uint64_t total = head.size() + spaces + tail.size();
  return std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + body + le32(crc) +
         le32(total);
}

/// The start and end of a bomb that loads as a 40 x 30 document.
const std::string kBombHead =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>";
const std::string kBombTail = "</svg>";

// ------------------------------------------------ files and the process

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

/// A temporary folder, removed with its contents when destroyed.
class TempDir {
  std::string path_;

public:
  TempDir() {
    char tmpl[] = "/tmp/vantrel-test-XXXXXX";
    path_ = mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  ~TempDir() {
    const std::string cmd = "rm -rf '" + path_ + "'";
    if (path_ != "/tmp") {
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
  }
  const std::string &path() const { return path_; }
};

/// Sends everything written to stdout and stderr (by us, FLTK, librsvg,
/// glib, libxml2...) to a file while alive; text() tells what was written.
class OutputCapture {
  int saved_out_, saved_err_;
  FILE *file_;
  std::string text_;
  bool done_ = false;

public:
  OutputCapture() {
    std::fflush(stdout);
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_out_ = dup(1);
    saved_err_ = dup(2);
    dup2(fileno(file_), 1);
    dup2(fileno(file_), 2);
  }
  ~OutputCapture() { text(); }
  const std::string &text() {
    if (done_) return text_;
    done_ = true;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out_, 1);
    dup2(saved_err_, 2);
    close(saved_out_);
    close(saved_err_);
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
      text_.append(buf, n);
    std::fclose(file_);
    return text_;
  }
};

/// Kills the test process (SIGALRM) if it is still alive after the given
/// number of seconds, so that a hang is a failure rather than a stuck run.
class Watchdog {
public:
  explicit Watchdog(unsigned seconds) { alarm(seconds); }
  ~Watchdog() { alarm(0); }
};

/// A size in bytes from /proc/self/status (Linux): "VmRSS:" for the
/// resident memory now, "VmHWM:" for its peak since reset_peak_rss().
inline size_t proc_status_bytes(const char *field) {
  std::ifstream status("/proc/self/status");
  const std::string key(field);
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0)
      return std::stoull(line.substr(key.size())) * 1024;
  return 0;
}

/// Starts measuring the peak resident memory afresh.
inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// ------------------------------------------------------------- drawing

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

/// Draws img at WP x HP onto white and tells whether what appeared is
/// FLTK's empty-image placeholder: a black outline of the image's W x H
/// (whatever size was asked for) with both diagonals.
inline ::testing::AssertionResult draws_placeholder(Fl_SVG_Image &img, int W,
                                                    int H, int WP, int HP) {
  const Capture c =
      capture(W + 10, H + 10, [&] { img.draw(0, 0, WP, HP, 0, 0); });
  const bool ok = c.is(0, 0, 0, 0, 0) && c.is(W - 1, 0, 0, 0, 0) &&
                  c.is(0, H - 1, 0, 0, 0) && c.is(W - 1, H - 1, 0, 0, 0) &&
                  c.is(W / 2, 0, 0, 0, 0) &&
                  c.is(W / 2, H / 4, 255, 255, 255) &&  // off the diagonals
                  c.is(W + 5, H + 5, 255, 255, 255);    // outside
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no placeholder outline drawn";
}

/// The same, drawn at the image's own size.
inline ::testing::AssertionResult draws_placeholder(Fl_SVG_Image &img, int W,
                                                    int H) {
  return draws_placeholder(img, W, H, W, H);
}

/// Draws img at W x H into an offscreen, as a widget draws it, and returns
/// what appeared there (on white).
inline Capture draw_offscreen(Fl_SVG_Image &img, int W, int H) {
  return capture(W, H, [&] { img.draw(0, 0, W, H, 0, 0); });
}

/// The image's raster (R, G, B, A bytes of w() x h() pixels); empty when
/// it has none.
inline std::vector<unsigned char> raster_bytes(const Fl_SVG_Image &img) {
  if (!img.array) return {};
  return std::vector<unsigned char>(
      img.array, img.array + static_cast<size_t>(img.w()) * img.h() * 4);
}

/// Draws img at W x H into an offscreen and returns its raster.
inline std::vector<unsigned char> drawn_raster(Fl_SVG_Image &img, int W,
                                               int H) {
  draw_offscreen(img, W, H);
  return raster_bytes(img);
}

}  // namespace vt

#endif
