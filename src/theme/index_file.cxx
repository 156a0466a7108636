//
// A theme's index.theme: its directories and the themes it inherits from.
//

#include "theme/index_file.H"

#include <cerrno>
#include <cstdlib>
#include <map>

namespace vantrel {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The comma-separated parts of a list value, trimmed, empty ones left out.
std::vector<std::string> split_list(std::string_view s) {
  std::vector<std::string> out;
  while (!s.empty()) {
    const size_t comma = s.find(',');
    const std::string_view part = trim(s.substr(0, comma));
    if (!part.empty()) out.emplace_back(part);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return out;
}

// A whole positive number below a million, or 0.
int positive(const std::string &s) {
  if (s.empty()) return 0;
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v <= 0 || v >= 1000000) return 0;
  return static_cast<int>(v);
}

using Section = std::map<std::string, std::string, std::less<>>;

const std::string *value(const Section &s, std::string_view key) {
  const auto it = s.find(key);
  return it == s.end() ? nullptr : &it->second;
}

}  // namespace

bool is_plain_relative_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\0') != std::string_view::npos) return false;
  while (true) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

bool Theme_Dir::matches(int sz, int sc) const {
  if (sc != scale) return false;
  switch (type) {
  case Dir_Type::fixed: return sz == size;
  case Dir_Type::scalable: return min_size <= sz && sz <= max_size;
  case Dir_Type::threshold:
    return size - threshold <= sz && sz <= size + threshold;
  }
  return false;
}

int Theme_Dir::distance(int sz, int sc) const {
  const long want = long(sz) * sc;
  long lo = long(size) * scale, hi = lo;
  if (type == Dir_Type::scalable) {
    lo = long(min_size) * scale;
    hi = long(max_size) * scale;
  } else if (type == Dir_Type::threshold) {
    lo = long(size - threshold) * scale;
    hi = long(size + threshold) * scale;
  }
  long d = 0;
  if (want < lo) d = lo - want;
  if (want > hi) d = want - hi;
  // A directory of another scale is never an exact fit.
  if (d == 0 && sc != scale) d = 1;
  return d > 1000000 ? 1000000 : static_cast<int>(d);
}

Theme_Index parse_index(std::string_view text) {
  std::map<std::string, Section, std::less<>> sections;
  Section *current = nullptr;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') {
        current = nullptr;
        continue;
      }
      const std::string name(line.substr(1, line.size() - 2));
      // A group seen twice is read once, as its first.
      auto ins = sections.emplace(name, Section());
      current = ins.second ? &ins.first->second : nullptr;
      continue;
    }
    const size_t eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos) continue;
    const std::string key(trim(line.substr(0, eq)));
    // Localised keys (Name[de]) are not needed.
    if (key.find('[') != std::string::npos) continue;
    current->emplace(key, std::string(trim(line.substr(eq + 1))));
  }

  Theme_Index index;
  const auto head = sections.find("Icon Theme");
  if (head == sections.end()) return index;
  const Section &h = head->second;
  if (const std::string *v = value(h, "Name")) index.name = *v;
  if (const std::string *v = value(h, "Inherits"))
    index.inherits = split_list(*v);
  std::vector<std::string> dirs;
  for (const char *key : {"Directories", "ScaledDirectories"}) {
    if (const std::string *v = value(h, key)) {
      for (std::string &d : split_list(*v)) dirs.push_back(std::move(d));
    }
  }
  for (const std::string &d : dirs) {
    if (!is_plain_relative_path(d)) continue;
    const auto sec = sections.find(d);
    if (sec == sections.end()) continue;
    const Section &s = sec->second;
    Theme_Dir dir;
    dir.path = d;
    const std::string *size = value(s, "Size");
    dir.size = size ? positive(*size) : 0;
    if (dir.size == 0) continue;
    if (const std::string *v = value(s, "Scale")) dir.scale = positive(*v);
    if (dir.scale == 0) continue;
    if (const std::string *v = value(s, "Type")) {
      if (*v == "Fixed")
        dir.type = Dir_Type::fixed;
      else if (*v == "Scalable")
        dir.type = Dir_Type::scalable;
      else
        dir.type = Dir_Type::threshold;
    }
    const std::string *mn = value(s, "MinSize");
    const std::string *mx = value(s, "MaxSize");
    const std::string *th = value(s, "Threshold");
    dir.min_size = mn && positive(*mn) ? positive(*mn) : dir.size;
    dir.max_size = mx && positive(*mx) ? positive(*mx) : dir.size;
    if (th) {
      const int t = positive(*th);
      dir.threshold = (*th == "0") ? 0 : (t ? t : 2);
    }
    dir.path = d;
    index.dirs.push_back(std::move(dir));
  }
  return index;
}

}  // namespace vantrel
