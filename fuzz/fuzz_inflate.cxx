//
// libFuzzer target: the inflater (vantrel::inflate_stream) against zlib
// inflating the same bytes in the plainest way. Both must agree on whether
// the bytes are one complete zlib or gzip stream (within the size limit)
// and on every byte it inflates to; bytes without either header must come
// back as not compressed, and every other refusal as refused.
//
// Streams that inflate to more than 16 MiB, which the inflater measures
// before keeping, cost too much per run to fuzz at any speed; the tests in
// tests/test_inflate.cxx cover them (whole, cut short, corrupt, at and over
// the limit, gzip bombs).

#include "document/inflate.H"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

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

// The inflated size a gzip trailer claims (its last four bytes).
size_t claimed_size(const std::string &in) {
  if (in.size() < 18 || in[0] != '\x1f' || in[1] != '\x8b') return 0;
  size_t n = 0;
  for (int i = 3; i >= 0; --i)
    n = n << 8 | static_cast<unsigned char>(in[in.size() - 4 + i]);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string in(reinterpret_cast<const char *>(data), size);
  // The inflater allocates the size a gzip trailer claims (up to the limit)
  // before it inflates. A claim far beyond what these inputs can inflate to
  // (about 8 MiB at most) can only be a lie, takes the same path as a
  // smaller lie, and under the sanitizers such an allocation costs more
  // than all the rest: skip it.
  if (claimed_size(in) > size_t(16) << 20) return 0;

  using Kind = vantrel::Inflation::Kind;
  const vantrel::Inflation got = vantrel::inflate_stream(in.data(), in.size());
  size_t total = 0;
  bool same = true;
  const bool whole =
      reference_inflate(in, vantrel::max_inflated_size, nullptr, &total, &same);
  if (whole != (got.kind == Kind::inflated)) __builtin_trap();
  const bool header = vantrel::looks_compressed(in.data(), in.size());
  if ((got.kind == Kind::not_compressed) == header) __builtin_trap();
  if ((got.text != nullptr) != (got.kind == Kind::inflated)) __builtin_trap();
  if (got.kind == Kind::inflated) {
    // The same bytes, then the terminating NUL. (The inflater allocates
    // one byte more than it inflates: reading past that is a sanitizer
    // error.)
    reference_inflate(in, total, got.text.get(), &total, &same);
    if (!same || total != got.length || got.text[total] != '\0')
      __builtin_trap();
  }
  return 0;
}
