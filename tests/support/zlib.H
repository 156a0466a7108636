//
// Test support: streams compressed with zlib.
//

#ifndef vantrel_test_support_zlib_H
#define vantrel_test_support_zlib_H

#include <zlib.h>

#include <string>

namespace vt {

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

}  // namespace vt

#endif
