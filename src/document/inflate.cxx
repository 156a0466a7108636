//
// Inflating gzip- and zlib-wrapped documents.
//

#include "inflate.H"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace vantrel {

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

// First capacity when the stream declares no size.
const size_t first_capacity = size_t(64) << 10;

bool is_gzip(const unsigned char *p, size_t size) {
  return size >= 2 && p[0] == 0x1f && p[1] == 0x8b;
}

// The inflated size a gzip stream declares in its last four bytes (mod
// 2^32), or 0 when the input cannot be a gzip stream.
size_t gzip_size_hint(const unsigned char *p, size_t size) {
  // Header (10 bytes) and trailer (CRC and size, 8 bytes) at the least.
  if (size < 18 || !is_gzip(p, size)) return 0;
  const unsigned char *t = p + size - 4;
  return static_cast<size_t>(t[0]) | static_cast<size_t>(t[1]) << 8 |
         static_cast<size_t>(t[2]) << 16 | static_cast<size_t>(t[3]) << 24;
}

// One inflate() call into out[0, avail), which may exceed what zlib counts
// in one go.
int inflate_into(z_stream &strm, char *out, size_t avail, size_t *produced) {
  const uInt chunk = static_cast<uInt>(std::min<size_t>(avail, UINT_MAX));
  strm.next_out = reinterpret_cast<Bytef *>(out);
  strm.avail_out = chunk;
  const int ret = inflate(&strm, Z_NO_FLUSH);
  *produced = chunk - strm.avail_out;
  return ret;
}

// How many more bytes strm inflates to, measured on a copy of it through a
// scratch buffer; false when the stream is broken or gives more than
// limit bytes.
bool measure_rest(z_stream &strm, size_t limit, size_t *rest) {
  z_stream copy;
  if (inflateCopy(&copy, &strm) != Z_OK) return false;
  static thread_local char scratch[32768];
  size_t total = 0;
  bool ok = false;
  for (;;) {
    size_t got = 0;
    const int ret = inflate_into(copy, scratch, sizeof scratch, &got);
    if (got > limit - total) break;
    total += got;
    if (ret == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (ret != Z_OK) break;
  }
  inflateEnd(&copy);
  *rest = total;
  return ok;
}

}  // namespace

bool looks_compressed(const char *in, size_t size) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(in);
  if (!in) return false;
  if (is_gzip(p, size)) return true;
  // zlib: deflate with a window of at most 32 KiB, and a check sum over
  // the two header bytes. No XML document starts like this ('<', white
  // space or a byte order mark come first).
  return size >= 2 && (p[0] & 0x0f) == 8 && (p[0] >> 4) <= 7 &&
         ((p[0] << 8) | p[1]) % 31 == 0;
}

Inflation inflate_stream(const char *in, size_t size, size_t limit) {
  Inflation result;
  if (!looks_compressed(in, size)) return result;
  result.kind = Inflation::Kind::refused;
  // zlib counts input in uInt: a larger buffer is not a stream we take.
  if (size > UINT_MAX) return result;

  z_stream strm;
  std::memset(&strm, 0, sizeof strm);
  strm.zalloc = zalloc_func;
  strm.zfree = zfree_func;
  strm.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
  strm.avail_in = static_cast<uInt>(size);
  // 15 bits of window, +32: zlib or gzip header, detected automatically.
  if (inflateInit2(&strm, 15 + 32) != Z_OK) return result;

  // A gzip member ends with its inflated size: when that is within the
  // limit it is the first capacity, and an honest stream inflates in one
  // call with each byte written once.
  const size_t hint =
      gzip_size_hint(reinterpret_cast<const unsigned char *>(in), size);
  size_t capacity =
      hint > 0 && hint <= limit ? hint : std::min(first_capacity, limit);
  std::unique_ptr<char[]> out(new (std::nothrow) char[capacity + 1]);
  size_t length = 0;
  bool done = false;
  while (out) {
    size_t got = 0;
    const int ret =
        inflate_into(strm, out.get() + length, capacity - length, &got);
    length += got;
    if (ret == Z_STREAM_END) {
      done = true;
      break;
    }
    // Z_BUF_ERROR with room left means the input ended mid-stream.
    if (ret != Z_OK && !(ret == Z_BUF_ERROR && length == capacity)) break;
    if (length < capacity) continue;
    // Full: grow. Up to measure_above by doubling; past it (or when the
    // stream outgrew its declared size) the rest is measured first, so
    // that a bomb is refused before it is kept.
    size_t want = 0;
    if (capacity < measure_above && capacity < limit) {
      want = std::min({capacity * 2, measure_above, limit});
    } else {
      size_t rest = 0;
      if (!measure_rest(strm, limit - length, &rest)) break;
      want = length + std::max<size_t>(rest, 1);
    }
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[want + 1]);
    if (bigger) std::memcpy(bigger.get(), out.get(), length);
    out = std::move(bigger);
    capacity = want;
  }
  inflateEnd(&strm);
  if (!done || !out) return result;
  out[length] = '\0';
  result.kind = Inflation::Kind::inflated;
  result.text = std::move(out);
  result.length = length;
  return result;
}

}  // namespace vantrel
