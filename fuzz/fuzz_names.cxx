//
// libFuzzer target: icon and theme names (is_icon_name(), fallback_names(),
// is_symbolic_name()). A name accepted becomes a file name part inside a
// theme folder, so it must stay one harmless part; the names it falls back
// to are accepted too, each shorter than the one before and cut at a '-'.
//

#include "check.H"
#include "theme/icon_name.H"
#include "theme/symbolic.H"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view name(reinterpret_cast<const char *>(data), size);
  const bool accepted = vantrel::is_icon_name(name);
  if (accepted) {
    // One part of a path, neither the folder itself nor its parent, no
    // hidden file, nothing a C string or a terminal would cut or misread.
    check(!name.empty() && name.size() <= 255);
    check(name != "." && name != ".." && name.front() != '.');
    check(name.find('/') == std::string_view::npos);
    check(name.find("..") == std::string_view::npos);
    for (const char c : name) {
      const auto u = static_cast<unsigned char>(c);
      check(u >= 0x20 && u != 0x7f);
    }
  }

  const auto names = vantrel::fallback_names(name);
  check(names.empty() == !accepted);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string_view n = names[i];
    check(vantrel::is_icon_name(n));
    if (i == 0) {
      check(n == name);
      continue;
    }
    // The name before, cut just before one of its '-'.
    const std::string_view before = names[i - 1];
    check(n.size() < before.size() && before.compare(0, n.size(), n) == 0);
    check(before[n.size()] == '-');
    check(before.find('-', n.size() + 1) == std::string_view::npos);
  }
  // The last one has no '-' left to cut at (except at its start).
  if (!names.empty()) {
    const std::string_view last = names.back();
    const size_t dash = last.rfind('-');
    check(dash == std::string_view::npos || dash == 0);
  }

  // A symbolic name ends with "-symbolic", and any name followed by it is
  // symbolic.
  static constexpr std::string_view suffix = "-symbolic";
  if (vantrel::is_symbolic_name(name))
    check(name.size() > suffix.size() &&
          name.substr(name.size() - suffix.size()) == suffix);
  check(vantrel::is_symbolic_name(std::string(name) + "-symbolic") ==
        !name.empty());
  return 0;
}
