//
// libFuzzer target: Fl_SVG_Image::decompGZ() against zlib inflating the same
// bytes in the plainest way. Both must agree on whether the bytes are one
// complete zlib or gzip stream (within the size limit) and on every byte it
// inflates to.
//
// An input starting with 'B' has the rest appended to a gzip stream that
// already inflates to just over 16 MiB (of the comment "<!--abcdefghi-->"
// repeated), so that the rest is inflated on the path that measures a large
// stream before keeping it.
//

#include "Fl_SVG_Image.H"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct Inflater : Fl_SVG_Image {
  using Fl_SVG_Image::decompGZ;
  using Fl_SVG_Image::max_inflated_size;
};

// Inflates the first stream in the bytes with zlib, in the plainest way,
// comparing the output with `against` (unless null) as it goes: true when
// the stream is complete and inflates to at most `limit` bytes; *total is
// how many it gave, *same whether they all equal the bytes of `against`.
// Nothing is kept, so a large stream costs no memory.
bool reference_inflate(const std::string &in, size_t limit, const char *against,
                       size_t *total, bool *same) {
  static unsigned char buf[1 << 16];
  z_stream s{};
  *total = 0;
  *same = true;
  if (inflateInit2(&s, 15 + 32) != Z_OK) return false;
  s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  int ret;
  do {
    s.next_out = buf;
    s.avail_out = sizeof buf;
    ret = inflate(&s, Z_NO_FLUSH);
    const size_t n = sizeof buf - s.avail_out;
    if (n > limit - *total) {
      ret = Z_BUF_ERROR;
      break;
    }
    if (against && std::memcmp(against + *total, buf, n) != 0) *same = false;
    *total += n;
  } while (ret == Z_OK);
  inflateEnd(&s);
  return ret == Z_STREAM_END;
}

// A gzip header and raw deflate blocks, ending byte-aligned (full flush),
// that inflate to 16 MiB + 16 bytes. (A 16-byte period rather than one
// repeated byte: zlib inflates long back-references several times faster.)
std::string big_prefix() {
  std::string text;
  while (text.size() < (size_t(16) << 20) + 16) text += "<!--abcdefghi-->";
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, text.size()) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = reinterpret_cast<Bytef *>(&out[0]);
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FULL_FLUSH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string in;
  if (size && data[0] == 'B') {
    static const std::string prefix = big_prefix();
    in = prefix;
    in.append(reinterpret_cast<const char *>(data) + 1, size - 1);
  } else {
    in.assign(reinterpret_cast<const char *>(data), size);
  }
  char *got = Inflater::decompGZ(in.data(), in.size());
  size_t total = 0;
  bool same = true;
  const bool whole = reference_inflate(in, Inflater::max_inflated_size, nullptr,
                                       &total, &same);
  if (whole != (got != nullptr)) __builtin_trap();
  if (got) {
    // The same bytes, then the terminating NUL. (decompGZ() allocates one
    // byte more than it inflates: reading past that is a sanitizer error.)
    reference_inflate(in, total, got, &total, &same);
    if (!same || got[total] != '\0') __builtin_trap();
    delete[] got;
  }
  return 0;
}
