//
// A theme's index.theme: its directories and the themes it inherits from.
//

#include "theme/index_file.H"

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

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

// Calls f(part) for each comma-separated part of a list value, trimmed,
// leaving out empty ones.
template <class F> void for_each_listed(std::string_view s, F f) {
  while (!s.empty()) {
    const size_t comma = s.find(',');
    const std::string_view part = trim(s.substr(0, comma));
    if (!part.empty()) f(part);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
}

// Walks the lines of an ini-style text: group(name) at each group header
// says whether the group's entries are wanted, entry(key, value) gets each
// of them. Comments, broken headers and localised keys (Name[de]) are
// skipped.
template <class Group, class Entry>
void for_each_entry(std::string_view text, Group group, Entry entry) {
  bool wanted = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      wanted = line.back() == ']' && group(line.substr(1, line.size() - 2));
      continue;
    }
    const size_t eq = line.find('=');
    if (!wanted || eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    if (key.find('[') != std::string_view::npos) continue;
    entry(key, trim(line.substr(eq + 1)));
  }
}

// A key's value as first given in its section (a key given twice counts
// as its first).
struct Value {
  std::string_view text;
  bool set = false;
  void take(std::string_view v) {
    if (set) return;
    text = v;
    set = true;
  }
};

// The keys of a directory's section.
struct Dir_Keys {
  bool seen = false;  // its section was read (a group seen twice counts once)
  Value size, scale, type, min_size, max_size, threshold;
  void take(std::string_view key, std::string_view v) {
    if (key == "Size")
      size.take(v);
    else if (key == "Scale")
      scale.take(v);
    else if (key == "Type")
      type.take(v);
    else if (key == "MinSize")
      min_size.take(v);
    else if (key == "MaxSize")
      max_size.take(v);
    else if (key == "Threshold")
      threshold.take(v);
  }
};

// A whole positive number below a million, or 0.
int positive(const Value &v) {
  std::string_view s = v.text;
  if (!v.set) return 0;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 6) return 0;
  int n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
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
  long d = 0;
  switch (type) {
  case Dir_Type::fixed: d = long(size) * scale - want; break;
  case Dir_Type::scalable:
    if (want < long(min_size) * scale) d = long(min_size) * scale - want;
    if (want > long(max_size) * scale) d = want - long(max_size) * scale;
    break;
  case Dir_Type::threshold:
    if (want < long(size - threshold) * scale)
      d = long(min_size) * scale - want;
    if (want > long(size + threshold) * scale)
      d = want - long(max_size) * scale;
    break;
  }
  // A MinSize or MaxSize given on the far side of the threshold's range
  // would make the difference negative: a distance is its size.
  d = std::labs(d);
  return d > 1000000 ? 1000000 : static_cast<int>(d);
}

Theme_Index parse_index(std::string_view text,
                        const std::function<bool(std::string_view)> &is_theme) {
  Theme_Index index;
  // First the theme's own group (its first, if given twice).
  bool head = false;
  Value inherits, directories, scaled;
  for_each_entry(
      text,
      [&](std::string_view group) {
        if (head || group != "Icon Theme") return false;
        head = true;
        return true;
      },
      [&](std::string_view key, std::string_view v) {
        if (key == "Inherits")
          inherits.take(v);
        else if (key == "Directories")
          directories.take(v);
        else if (key == "ScaledDirectories")
          scaled.take(v);
      });
  if (!head) return index;

  // Each directory once, in the order listed: a name repeated a million
  // times costs a look-up each, not a directory each.
  std::unordered_map<std::string_view, size_t> listed;
  std::vector<std::string_view> order;
  for (const Value *list : {&directories, &scaled}) {
    for_each_listed(list->text, [&](std::string_view d) {
      if (order.size() >= max_theme_dirs || listed.count(d) != 0 ||
          !is_plain_relative_path(d))
        return;
      listed.emplace(d, order.size());
      order.push_back(d);
    });
  }

  // Then the sections of those directories; other sections are skipped.
  std::vector<Dir_Keys> keys(order.size());
  Dir_Keys *current = nullptr;
  for_each_entry(
      text,
      [&](std::string_view group) {
        const auto it = listed.find(group);
        current = it == listed.end() ? nullptr : &keys[it->second];
        if (current == nullptr || current->seen) return false;
        current->seen = true;
        return true;
      },
      [&](std::string_view key, std::string_view v) { current->take(key, v); });

  for (size_t i = 0; i < order.size(); ++i) {
    const Dir_Keys &k = keys[i];
    Theme_Dir dir;
    dir.size = positive(k.size);
    if (!k.seen || dir.size == 0) continue;
    if (k.scale.set) dir.scale = positive(k.scale);
    if (dir.scale == 0) continue;
    if (k.type.text == "Fixed")
      dir.type = Dir_Type::fixed;
    else if (k.type.text == "Scalable")
      dir.type = Dir_Type::scalable;
    dir.min_size = positive(k.min_size) ? positive(k.min_size) : dir.size;
    dir.max_size = positive(k.max_size) ? positive(k.max_size) : dir.size;
    if (k.threshold.set) {
      const int t = positive(k.threshold);
      dir.threshold = k.threshold.text == "0" ? 0 : (t ? t : 2);
    }
    dir.path = std::string(order[i]);
    index.dirs.push_back(std::move(dir));
  }

  // The themes inherited from, each once; names that name no theme are
  // dropped as they are read.
  std::unordered_set<std::string_view> kept;
  for_each_listed(inherits.text, [&](std::string_view name) {
    if ((is_theme && !is_theme(name)) || !kept.insert(name).second) return;
    index.inherits.emplace_back(name);
  });
  return index;
}

}  // namespace vantrel
