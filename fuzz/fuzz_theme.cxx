//
// libFuzzer target: a theme's index.theme (parse_index()). Whatever the
// text, every directory the theme lists stays inside the theme's folder,
// came from the text's own lists, is listed once and has usable sizes;
// size matching and distance agree; the themes inherited are non-empty
// trimmed names, each once, and only of themes that exist.
//

#include "check.H"
#include "theme/index_file.H"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using fuzz::check;

namespace {

// Whether base + "/" + path, resolved part by part as the kernel resolves
// it (without links), is still below base: never climbs above it and does
// not end at base itself. No NUL (a C string would cut the path short).
bool stays_below_base(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\0') != std::string_view::npos) return false;
  long depth = 0;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return depth > 0;
}

// Trimmed as index.theme's values are: blanks and tabs at both ends, and a
// carriage return (of CRLF line ends) at the end.
bool trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !s.empty() && !blank(s.front()) && !blank(s.back()) &&
         s.back() != '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  // Themes whose names start with 't' exist; Inherits keeps only those.
  const auto exists = [](std::string_view name) {
    return !name.empty() && name.front() == 't';
  };
  const vantrel::Theme_Index index = vantrel::parse_index(text, exists);
  check(index.dirs.size() <= vantrel::max_theme_dirs);
  // Each directory and each parent once.
  std::set<std::string_view> dirs, parents;
  for (const vantrel::Theme_Dir &d : index.dirs)
    check(dirs.insert(d.path).second);
  for (const std::string &parent : index.inherits)
    check(exists(parent) && parents.insert(parent).second);
  // The checks that search the text or try many sizes look at the first
  // few entries only, so that checking costs less than the parse.
  const size_t searched = 8;
  for (size_t i = 0; i < index.inherits.size(); ++i) {
    const std::string &parent = index.inherits[i];
    check(trimmed(parent) && parent.find(',') == std::string::npos);
    check(parent.find('\n') == std::string::npos);
    if (i < searched) check(text.find(parent) != std::string_view::npos);
  }

  for (size_t i = 0; i < index.dirs.size(); ++i) {
    const vantrel::Theme_Dir &d = index.dirs[i];
    check(stays_below_base(d.path) && vantrel::is_plain_relative_path(d.path));
    check(d.size > 0 && d.scale > 0 && d.min_size > 0 && d.max_size > 0);
    check(d.threshold >= 0);
    if (i >= searched) continue;
    // Named in the text in brackets, as a section of its own.
    check(text.find("[" + d.path + "]") != std::string_view::npos);

    // Matching and distance agree, for sizes on and around the edges of
    // the directory's range and at other scales.
    const int sizes[] = {1,
                         d.size,
                         d.min_size,
                         d.max_size,
                         d.size - d.threshold,
                         d.size + d.threshold,
                         d.min_size - 1,
                         d.max_size + 1,
                         d.size + d.threshold + 1,
                         INT_MAX};
    for (const int sz : sizes) {
      if (sz <= 0) continue;
      for (const int sc : {1, 2, d.scale, INT_MAX}) {
        const int dist = d.distance(sz, sc);
        check(dist >= 0);
        if (sc != d.scale) {
          check(!d.matches(sz, sc));
        } else if (d.type == vantrel::Dir_Type::threshold) {
          // Outside the threshold, the distance is to MinSize or MaxSize.
          if (d.matches(sz, sc)) check(dist == 0);
        } else {
          check((dist == 0) == d.matches(sz, sc));
        }
      }
    }
  }
  return 0;
}
