//
// libFuzzer target: the inflater (vantrel::inflate_stream) against zlib
// inflating the same bytes in the plainest way. Both must agree on whether
// the bytes are one complete zlib or gzip stream (within the size limit)
// and on every byte it inflates to; bytes without either header must come
// back as not compressed, and every other refusal as refused. The first
// byte chooses what the rest is:
//
//   0  a stream, inflated within the default limit;
//   1  a limit (two bytes, little-endian), then a stream: a limit below
//      the first capacity makes the inflater measure the rest of any
//      longer stream before it keeps it, as it does past 16 MiB;
//   2  a description of a stream that inflates to about 16 MiB, built
//      here with zlib (a few KiB of deflate): the wrapper (zlib, gzip, or
//      gzip whose trailer lies about the size), the damage (none, cut
//      short, one byte changed), the limit (the default, or within two
//      bytes of the size), the size, and the bytes it repeats. Besides
//      agreeing with zlib, an undamaged stream must inflate exactly when
//      it is within the limit and its trailer is true, to its size and
//      its pattern; a stream cut short must be refused.
//
// Inputs of mode 0 whose gzip trailer claims more than 16 MiB are skipped
// (see below).

#include "document/inflate.H"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Inflates the first stream in the bytes with zlib, in the plainest way,
// comparing the output with the `length` bytes at `against` (unless null)
// as it goes: true when the stream is complete and inflates to at most
// `limit` bytes; *total is how many it gave, *same whether they all equal
// the bytes of `against` (none past its length). Nothing is kept, so a
// large stream costs no memory.
bool reference_inflate(const std::string &in, size_t limit, const char *against,
                       size_t length, size_t *total, bool *same) {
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
    if (against && *same &&
        (n > length - *total || std::memcmp(against + *total, buf, n) != 0))
      *same = false;
    *total += n;
  } while (ret == Z_OK);
  inflateEnd(&s);
  return ret == Z_STREAM_END;
}

// The inflated size a gzip trailer claims (its last four bytes).
size_t claimed_size(const std::string &in) {
  if (in.size() < 18 || in[0] != '\x1f' || in[1] != '\x8b') return 0;
  size_t n = 0;
  for (int i = 3; i >= 0; --i)
    n = n << 8 | static_cast<unsigned char>(in[in.size() - 4 + i]);
  return n;
}

// The inflater and zlib on the same bytes and limit: the checks common to
// every mode. Returns what the inflater made of them.
vantrel::Inflation compare(const std::string &in, size_t limit) {
  using Kind = vantrel::Inflation::Kind;
  vantrel::Inflation got = vantrel::inflate_stream(in.data(), in.size(), limit);
  size_t total = 0;
  bool same = true;
  // One pass, compared with what the inflater gave when it gave any.
  const bool whole =
      reference_inflate(in, limit, got.text.get(), got.length, &total, &same);
  if (whole != (got.kind == Kind::inflated)) __builtin_trap();
  const bool header = vantrel::looks_compressed(in.data(), in.size());
  if ((got.kind == Kind::not_compressed) == header) __builtin_trap();
  if ((got.text != nullptr) != (got.kind == Kind::inflated)) __builtin_trap();
  if (got.kind == Kind::inflated) {
    // The same bytes, then the terminating NUL. (The inflater allocates
    // one byte more than it inflates: reading past that is a sanitizer
    // error.)
    if (!same || total != got.length || got.text[total] != '\0')
      __builtin_trap();
  }
  return got;
}

// A stream of `wrapper` (0 zlib, 1 gzip) that inflates to `size` bytes:
// `pattern` over and over. zlib builds it from pieces of the pattern, so
// the whole of it is never held.
std::string deflate_pattern(int wrapper, const std::string &pattern,
                            size_t size) {
  // Pieces of a whole number of patterns, so each starts where the
  // pattern does.
  std::string piece;
  while (piece.size() < (size_t(1) << 16)) piece += pattern;
  static unsigned char buf[1 << 16];
  std::string out;
  z_stream s{};
  if (deflateInit2(&s, 1, Z_DEFLATED, wrapper ? 15 + 16 : 15, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    __builtin_trap();
  size_t left = size;
  int ret;
  do {
    const size_t n = std::min(left, piece.size());
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
    s.avail_in = static_cast<uInt>(n);
    left -= n;
    const int flush = left ? Z_NO_FLUSH : Z_FINISH;
    do {
      s.next_out = buf;
      s.avail_out = sizeof buf;
      ret = deflate(&s, flush);
      out.append(reinterpret_cast<char *>(buf), sizeof buf - s.avail_out);
    } while (s.avail_out == 0 || (flush == Z_FINISH && ret == Z_OK));
  } while (left);
  deflateEnd(&s);
  if (ret != Z_STREAM_END) __builtin_trap();
  return out;
}

// Mode 2: flags (the wrapper, the damage, the limit), three bytes of size,
// a byte of limit offset (or lie), two bytes of where the damage is, and
// the pattern.
void described(const uint8_t *d, size_t size) {
  using Kind = vantrel::Inflation::Kind;
  if (size < 7) return;
  const int wrapper = d[0] % 3;     // zlib, gzip, gzip with a false size
  const int damage = d[0] / 3 % 3;  // none, cut short, a byte changed
  const bool near_limit = d[0] / 9 % 2;
  // 64 KiB under measure_above to 960 KiB over it.
  const size_t length =
      vantrel::measure_above - (size_t(64) << 10) +
      (size_t(d[1]) | size_t(d[2]) << 8 | size_t(d[3]) << 16) %
          (size_t(1) << 20);
  const size_t limit =
      near_limit ? length + d[4] % 5 - 2 : vantrel::max_inflated_size;
  const size_t where = size_t(d[5]) | size_t(d[6]) << 8;
  std::string pattern(reinterpret_cast<const char *>(d + 7), size - 7);
  if (pattern.empty()) pattern.push_back('\0');

  // The fuzzer often changes only the damage or the limit: keep the last
  // stream built.
  static std::string built_pattern, built;
  static size_t built_length = 0;
  static int built_wrapper = -1;
  if (built_wrapper != (wrapper != 0) || built_length != length ||
      built_pattern != pattern) {
    built = deflate_pattern(wrapper != 0, pattern, length);
    built_wrapper = wrapper != 0;
    built_length = length;
    built_pattern = pattern;
  }
  std::string in = built;
  if (wrapper == 2) {
    // A size no stream here inflates to (at most 1 MiB - 4 KiB, and every
    // one is longer than 15 MiB).
    const size_t lie = size_t(d[4]) << 12;
    for (int i = 0; i < 4; ++i)
      in[in.size() - 4 + i] = static_cast<char>(lie >> (8 * i) & 0xff);
  }
  if (damage == 1) in.resize(where % in.size());
  if (damage == 2) in[where % in.size()] ^= static_cast<char>(d[4] | 1);

  const vantrel::Inflation got = compare(in, limit);
  if (damage == 1 && got.kind == Kind::inflated) __builtin_trap();
  if (damage != 0) return;
  const bool expected = wrapper != 2 && length <= limit;
  if ((got.kind == Kind::inflated) != expected) __builtin_trap();
  if (!expected) return;
  // The pattern, then the same bytes one pattern further on.
  const size_t p = std::min(pattern.size(), got.length);
  if (got.length != length ||
      std::memcmp(got.text.get(), pattern.data(), p) != 0 ||
      std::memcmp(got.text.get() + p, got.text.get(), got.length - p) != 0)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  switch (data[0] % 3) {
  case 0:
    // The inflater allocates the size a gzip trailer claims (up to the
    // limit) before it inflates. A claim far beyond what these inputs can
    // inflate to (about 8 MiB at most) can only be a lie, takes the same
    // path as a smaller lie, and under the sanitizers such an allocation
    // costs more than all the rest: skip it.
    if (claimed_size(rest) > size_t(16) << 20) return 0;
    compare(rest, vantrel::max_inflated_size);
    break;
  case 1:
    // A claim over the limit is not allocated: nothing to skip.
    if (rest.size() < 2) return 0;
    compare(rest.substr(2), size_t(data[1]) | size_t(data[2]) << 8);
    break;
  case 2: described(data + 1, size - 1); break;
  }
  return 0;
}
