//
// Test support for the inflater: what it makes of a stream, and gzip
// streams written by hand, bit by bit, for bombs.
//

#ifndef vantrel_test_support_deflate_H
#define vantrel_test_support_deflate_H

#include <zlib.h>

#include "document/inflate.H"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vt {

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

}  // namespace vt

#endif
