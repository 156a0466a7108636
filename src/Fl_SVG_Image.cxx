//
// Fl_SVG_Image: loading, rendering and hit testing.
//

#include "Fl_SVG_Image.H"

#include "svg_backend.H"
#include "svg_pixels.H"

#include <FL/Fl.H>

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

using namespace vantrel;

namespace {

// zlib memory hooks: plain byte arrays, so a failed allocation is a null
// return rather than an exception.
voidpf zalloc_func(voidpf /*opaque*/, uInt items, uInt size) {
  if (size && items > SIZE_MAX / size) return Z_NULL;
  return new (std::nothrow) unsigned char[static_cast<size_t>(items) * size];
}

void zfree_func(voidpf /*opaque*/, voidpf address) {
  delete[] static_cast<unsigned char *>(address);
}

const size_t scratch_size = 32768;

// The largest width or height of a cairo image surface.
const int max_cairo_side = 32767;

// The inflated size a gzip stream declares in its last four bytes (mod
// 2^32), or 0 when the input cannot be a gzip stream.
size_t gzip_size_hint(const char *in, size_t size) {
  // Header (10 bytes) and trailer (CRC and size, 8 bytes) at the least.
  if (size < 18 || static_cast<unsigned char>(in[0]) != 0x1f ||
      static_cast<unsigned char>(in[1]) != 0x8b)
    return 0;
  const unsigned char *t =
      reinterpret_cast<const unsigned char *>(in + size - 4);
  return static_cast<size_t>(t[0]) | static_cast<size_t>(t[1]) << 8 |
         static_cast<size_t>(t[2]) << 16 | static_cast<size_t>(t[3]) << 24;
}

// Output size beyond which decompGZ() measures the rest of a stream before
// keeping any more of it. Smaller documents inflate in one pass.
const size_t measure_above = size_t(16) << 20;

// Inflates what is left of strm through the scratch buffer t_buf, copying
// the output to out unless out is null. Fails, without writing past
// out[limit - 1], once the output would exceed limit bytes. True when the
// stream ended within the limit; *produced is the byte count.
bool inflate_rest(z_stream &strm, unsigned char *t_buf, char *out, size_t limit,
                  size_t *produced) {
  size_t gathered = 0;
  for (;;) {
    strm.next_out = t_buf;
    strm.avail_out = scratch_size;
    const int ret = inflate(&strm, Z_FULL_FLUSH);
    const size_t num = scratch_size - strm.avail_out;
    if (num > limit - gathered) return false;
    if (out && num) std::memcpy(out + gathered, t_buf, num);
    gathered += num;
    *produced = gathered;
    if (ret == Z_STREAM_END) return true;
    if (ret != Z_OK) return false;
  }
}

// Finishes a large inflation: kept_size bytes at kept came out of strm so
// far. Measures the rest on strm, refusing a total over limit, and then
// inflates the rest again, from a copy of strm taken before measuring,
// into one buffer of exactly the total plus a NUL. Null on any failure.
char *finish_measured(z_stream &strm, unsigned char *t_buf, const char *kept,
                      size_t kept_size, size_t limit) {
  z_stream rest;
  if (kept_size > limit || inflateCopy(&rest, &strm) != Z_OK) return nullptr;
  char *whole = nullptr;
  size_t more = 0, again = 0;
  if (inflate_rest(strm, t_buf, nullptr, limit - kept_size, &more))
    whole = new (std::nothrow) char[kept_size + more + 1];
  if (whole) {
    std::memcpy(whole, kept, kept_size);
    if (inflate_rest(rest, t_buf, whole + kept_size, more, &again) &&
        again == more) {
      whole[kept_size + more] = '\0';
    } else {
      delete[] whole;
      whole = nullptr;
    }
  }
  inflateEnd(&rest);
  return whole;
}

}  // namespace

void Fl_SVG_Image::init_(Fl_Color c) {
  svgcontext_ = nullptr;
  draw_width_ = draw_height_ = 0;
  bgcolor_ = draw_bg_ = c;
  pt_width_ = pt_height_ = 0;
}

Fl_SVG_Image::Fl_SVG_Image(const char *bits, size_t len, int W, int H,
                           Fl_Color c)
    : Fl_RGB_Image(nullptr, W, H, 4, 0) {
  init_(c);
  if (svgdata(bits, len) != 0) destroy();
}

Fl_SVG_Image::Fl_SVG_Image(const char *filename, int W, int H, Fl_Color c)
    : Fl_RGB_Image(nullptr, W, H, 4, 0) {
  init_(c);
  if (!filename) return;
  // O_NONBLOCK: opening a FIFO must not wait for a writer. Only regular
  // files are read; a FIFO, a device or a directory gives an empty image,
  // as its contents would anyway (its size is 0, or reading it fails).
  int fd = ::open(filename, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  bool ok = false;
  char *buffer = nullptr;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<uint64_t>(st.st_size) <= SIZE_MAX) {
    const size_t size = static_cast<size_t>(st.st_size);
    buffer = new (std::nothrow) char[size ? size : 1];
    if (buffer) {
      ssize_t got = ::read(fd, buffer, size);
      if (got >= 0 && static_cast<size_t>(got) == size)
        ok = svgdata(buffer, size) == 0;
    }
  }
  if (!ok) destroy();
  delete[] buffer;
  ::close(fd);
}

Fl_SVG_Image::~Fl_SVG_Image() { destroy(); }

void Fl_SVG_Image::release_raster_() {
  if (array && alloc_array) delete[] const_cast<uchar *>(array);
  if (alloc_array) {
    array = nullptr;
    alloc_array = 0;
  }
  draw_width_ = draw_height_ = 0;
}

void Fl_SVG_Image::destroy() {
  if (svgcontext_) {
    svg_destroy(svgcontext_);
    svgcontext_ = nullptr;
  }
  release_raster_();
}

void Fl_SVG_Image::size(int W, int H) {
  // A raster of another size would be read as w() x h() pixels by the
  // inherited drawing, copy(), color_average() and desaturate(): drop it,
  // and the next draw renders afresh.
  if (array && (W != w() || H != h())) {
    uncache();
    release_raster_();
  }
  w(W);
  h(H);
}

int Fl_SVG_Image::svgdata(const char *data, size_t len) {
  destroy();
  if (svg_create(&svgcontext_) != SVG_STATUS_SUCCESS) return -1;

  char *inflated = decompGZ(data, len);
  const char *text = inflated ? inflated : data;
  // An inflated document ends at its first NUL byte.
  const size_t text_len = inflated ? std::strlen(inflated) : len;

  int result = -1;
  if (svg_parse_buffer(svgcontext_, text, text_len) == SVG_STATUS_SUCCESS) {
    svg_get_size(svgcontext_, &pt_width_, &pt_height_);
    if (w() == 0) w(pt_width_);
    if (h() == 0) h(pt_height_);
    result = 0;
  }
  delete[] inflated;
  return result;
}

char *Fl_SVG_Image::decompGZ(const char *in, size_t size) {
  if (!in) return nullptr;
  z_stream strm;
  std::memset(&strm, 0, sizeof strm);
  strm.zalloc = zalloc_func;
  strm.zfree = zfree_func;
  strm.opaque = Z_NULL;
  // zlib counts input in uInt: a larger buffer is not a stream we take.
  if (size > UINT_MAX) return nullptr;
  strm.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
  strm.avail_in = static_cast<uInt>(size);
  // 15 bits of window, +32: zlib or gzip header, detected automatically.
  if (inflateInit2(&strm, 15 + 32) != Z_OK) return nullptr;

  unsigned char t_buf[scratch_size];
  char *out_buf = nullptr;
  size_t alloc_size = 0;  // bytes gathered
  size_t capacity = 0;    // bytes allocated in out_buf, spare NUL included

  // A gzip member ends with its inflated size (mod 2^32). When the stream
  // is gzip and that size is within the limit, inflate straight into a
  // buffer of that size plus the NUL, in one call: no scratch copies, no
  // growing, each byte written once. The size is only a hint: it is the
  // last member's, and zlib checks it against the member only at the
  // member's end. Output beyond it carries on below exactly as if it had
  // come through the scratch buffer (and a stream that lies about its size
  // can make this keep up to max_inflated_size before it is refused).
  const size_t hint = gzip_size_hint(in, size);
  if (hint > 0 && hint <= max_inflated_size)
    out_buf = new (std::nothrow) char[hint + 1];
  if (out_buf) {
    capacity = hint + 1;
    strm.next_out = reinterpret_cast<Bytef *>(out_buf);
    strm.avail_out = static_cast<uInt>(hint);
    const int ret = inflate(&strm, Z_FULL_FLUSH);
    alloc_size = hint - strm.avail_out;
    if (ret == Z_STREAM_END) {
      inflateEnd(&strm);
      out_buf[alloc_size] = '\0';
      return out_buf;
    }
    if (ret != Z_OK) {
      delete[] out_buf;
      inflateEnd(&strm);
      return nullptr;
    }
  }

  for (;;) {
    if (alloc_size >= measure_above) {
      // A large output, or a "zip bomb" that expands a few kilobytes to
      // gigabytes: learn the total before keeping more than this, and
      // refuse it when over max_inflated_size.
      char *whole =
          finish_measured(strm, t_buf, out_buf, alloc_size, max_inflated_size);
      delete[] out_buf;
      inflateEnd(&strm);
      return whole;
    }
    strm.next_out = t_buf;
    strm.avail_out = scratch_size;
    const int ret = inflate(&strm, Z_FULL_FLUSH);
    const size_t num = scratch_size - strm.avail_out;
    // Grow geometrically so that inflating n bytes costs O(n).
    if (alloc_size + num + 1 > capacity || !out_buf) {
      size_t want = capacity ? capacity : scratch_size + 1;
      while (want < alloc_size + num + 1) {
        if (want > SIZE_MAX / 2) {
          want = 0;
          break;
        }
        want *= 2;
      }
      char *new_buf = want ? new (std::nothrow) char[want] : nullptr;
      if (!new_buf) break;
      if (alloc_size) std::memcpy(new_buf, out_buf, alloc_size);
      delete[] out_buf;
      out_buf = new_buf;
      capacity = want;
    }
    if (num) std::memcpy(out_buf + alloc_size, t_buf, num);
    alloc_size += num;
    if (ret == Z_STREAM_END) {
      inflateEnd(&strm);
      out_buf[alloc_size] = '\0';
      return out_buf;
    }
    if (ret != Z_OK) break;
  }
  delete[] out_buf;
  inflateEnd(&strm);
  return nullptr;
}

void Fl_SVG_Image::draw(int XP, int YP, int WP, int HP, int cx, int cy) {
  if (WP <= 0 || HP <= 0) return;
  if (!render_(WP, HP)) {
    draw_empty(XP, YP);
    return;
  }
  Fl_RGB_Image::draw(XP, YP, WP, HP, cx, cy);
}

bool Fl_SVG_Image::render_(int WP, int HP) {
  if (WP <= 0 || HP <= 0 || !svgcontext_) return false;
  if (!(draw_width_ == WP && draw_height_ == HP && draw_bg_ == bgcolor_)) {
    uncache();
    w(WP);
    h(HP);
    release_raster_();

    const size_t npix = static_cast<size_t>(WP) * static_cast<size_t>(HP);
    uchar *buf = nullptr;
    // cairo refuses image surfaces wider or higher than max_cairo_side, so
    // such a render could only fail: fail it before allocating (and zeroing)
    // up to gigabytes for it, as a failed allocation would.
    if (WP <= max_cairo_side && HP <= max_cairo_side && npix <= SIZE_MAX / 4)
      buf = new (std::nothrow) uchar[npix * 4];
    if (!buf) return false;
    std::memset(buf, 0, npix * 4);
    array = buf;  // the base's data() already points at array
    alloc_array = 1;

    int base_width = 0, base_height = 0;
    svg_get_size(svgcontext_, &base_width, &base_height);

    cairo_surface_t *surface = cairo_image_surface_create_for_data(
        buf, CAIRO_FORMAT_ARGB32, WP, HP, 4 * WP);
    cairo_t *render_context = cairo_create(surface);
    cairo_scale(render_context, static_cast<double>(WP) / base_width,
                static_cast<double>(HP) / base_height);
    svg_status status = svg_render(svgcontext_, render_context);
    cairo_destroy(render_context);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);

    if (status != SVG_STATUS_SUCCESS) return false;
    draw_width_ = WP;
    draw_height_ = HP;
    draw_bg_ = bgcolor_;

    // Conversion to R, G, B, A and flattening, in one pass over the raster.
    uchar r = 0, g = 0, b = 0;
    Fl::get_color(bgcolor_, r, g, b);
    svg_convert_flatten_pixels(buf, npix, r, g, b);
  }
  return true;
}

bool Fl_SVG_Image::hit(int at_x, int at_y, int thresh) {
  if (d() < 4) return true;
  if (at_x < 0 || at_x >= w() || at_y < 0 || at_y >= h()) return false;
  if (!array) return false;
  const size_t idx =
      (static_cast<size_t>(at_y) * static_cast<size_t>(w()) + at_x) * 4 + 3;
  return static_cast<int>(array[idx]) > thresh;
}
