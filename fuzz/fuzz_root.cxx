//
// libFuzzer target: the root element of a text (find_root(), root_extent()),
// read from the first 16 KiB of a file for a deferred image's size before
// anything parses it.
//
// The verdict only ever sharpens as text is added: a prefix of a text gives
// the text's verdict or "incomplete", and more text after a verdict leaves
// it as it was; a byte order mark in front changes nothing. A size read is
// never negative or NaN, and only for an svg root.
// (fuzz_image compares the sizes with librsvg's.)
//

#include "check.H"
#include "document/root.H"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using fuzz::check;
using vantrel::Root;

namespace {

bool usable(double px) { return !std::isnan(px) && px >= 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const Root root = vantrel::find_root(text);

  // Prefixes: the same verdict, or not yet one.
  for (const size_t cut : {size / 2, size ? size - 1 : 0}) {
    const Root part = vantrel::find_root(text.substr(0, cut));
    check(part == root || part == Root::incomplete);
  }
  // More text after a verdict: the same verdict.
  const std::string longer = std::string(text) + "<svg width='1'>";
  if (root != Root::incomplete) check(vantrel::find_root(longer) == root);
  // A byte order mark in front of text that has none.
  if (text.empty() || static_cast<unsigned char>(text.front()) != 0xEF)
    check(vantrel::find_root("\xEF\xBB\xBF" + std::string(text)) == root);

  double w = -1, h = -1;
  const bool sized = vantrel::root_extent(text, w, h);
  if (!sized) {
    check(w == -1 && h == -1);  // left alone
  } else {
    check(root == Root::svg && usable(w) && usable(h));
    // The start tag ended within the text: what follows cannot change it.
    double w2 = -1, h2 = -1;
    check(vantrel::root_extent(longer, w2, h2) && w2 == w && h2 == h);
  }
  return 0;
}
