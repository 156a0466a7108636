//
// Test support: SVG documents to test with.
//

#ifndef vantrel_test_support_documents_H
#define vantrel_test_support_documents_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vt {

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

}  // namespace vt

#endif
