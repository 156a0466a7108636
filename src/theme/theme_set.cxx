//
// A theme with the themes it inherits from and hicolor: the look-up.
//

#include "theme/theme_set.H"

#include "document/file.H"
#include "theme/icon_name.H"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <tuple>
#include <unordered_set>

namespace vantrel {

namespace {

// The format of a file name's extension, with the name without it.
bool icon_file_name(const char *file, std::string &name, Icon_Format &format) {
  const std::string_view f(file);
  static const std::pair<std::string_view, Icon_Format> exts[] = {
      {".svg", Icon_Format::svg},
      {".png", Icon_Format::png},
      {".xpm", Icon_Format::xpm}};
  for (const auto &e : exts) {
    if (f.size() > e.first.size() &&
        f.compare(f.size() - e.first.size(), e.first.size(), e.first) == 0) {
      const std::string_view base = f.substr(0, f.size() - e.first.size());
      if (!is_icon_name(base)) return false;
      name.assign(base);
      format = e.second;
      return true;
    }
  }
  return false;
}

bool is_folder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Calls file(name, format) for each icon file the folder lists and, when
// given, folder(name) for each folder in it.
template <class File_Found>
void list_folder(const std::string &folder, File_Found file,
                 const std::function<void(const char *)> &found_folder = {}) {
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) return;
  std::string name;
  Icon_Format format;
  while (const dirent *e = readdir(d)) {
    const bool maybe_file =
        e->d_type == DT_REG || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
    if (maybe_file && icon_file_name(e->d_name, name, format)) {
      file(name, format);
      continue;
    }
    if (!found_folder || e->d_type == DT_REG || !is_icon_name(e->d_name))
      continue;
    if (e->d_type == DT_DIR || is_folder(folder + "/" + e->d_name))
      found_folder(e->d_name);
  }
  closedir(d);
}

// The whole of a text file of at most 4 MiB (index.theme files are a few
// KiB; hicolor's is 40 KiB), or false.
bool read_text(const std::string &path, std::string &text) {
  File f(path.c_str());
  if (!f.readable() || f.size() > (size_t(4) << 20)) return false;
  text.assign(f.size(), '\0');
  const ssize_t n = f.read(&text[0], text.size());
  if (n < 0) return false;
  text.resize(static_cast<size_t>(n));
  return true;
}

const char *extension(Icon_Format f) {
  switch (f) {
  case Icon_Format::svg: return ".svg";
  case Icon_Format::png: return ".png";
  case Icon_Format::xpm: return ".xpm";
  }
  return "";
}

bool by_name(const std::pair<std::string, int> &a, std::string_view b) {
  return std::string_view(a.first) < b;
}

}  // namespace

Theme_Set::Theme_Set(std::vector<std::string> search_path,
                     const std::string &theme)
    : search_path_(std::move(search_path)) {
  list_base_folders_();
  // Depth first, as a recursion over Inherits would go, on a stack of our
  // own: a theme is searched where it is first reached, and only once.
  struct Pending {
    std::string name;
    int depth;
  };
  std::vector<Pending> stack{{theme, 0}};
  std::unordered_set<std::string> seen;
  std::vector<std::string> parents;
  while (!stack.empty() && themes_.size() < max_themes) {
    const Pending p = std::move(stack.back());
    stack.pop_back();
    if (!seen.insert(p.name).second) continue;
    Theme t;
    const bool loaded = load_(p.name, t, parents);
    if (p.depth == 0) theme_found_ = loaded;
    if (!loaded) continue;
    themes_.push_back(std::move(t));
    if (p.depth == max_depth) continue;
    for (auto it = parents.rbegin(); it != parents.rend(); ++it)
      stack.push_back(Pending{std::move(*it), p.depth + 1});
  }
  if (seen.count("hicolor") == 0) {
    Theme t;
    if (load_("hicolor", t, parents)) themes_.push_back(std::move(t));
  }
}

// Lists each base folder once: the unthemed icon files lying in it, and
// the folders that may be themes.
void Theme_Set::list_base_folders_() {
  for (size_t r = 0; r < search_path_.size(); ++r) {
    const int root = static_cast<int>(r);
    list_folder(
        search_path_[r],
        [&](const std::string &n, Icon_Format f) {
          unthemed_[n].push_back(Entry{-1, root, f});
        },
        [&](const char *folder) { folders_.emplace_back(folder, root); });
  }
  std::stable_sort(
      folders_.begin(), folders_.end(),
      [](const std::pair<std::string, int> &a,
         const std::pair<std::string, int> &b) { return a.first < b.first; });
}

bool Theme_Set::is_theme_folder_(std::string_view name) const {
  const auto it =
      std::lower_bound(folders_.begin(), folders_.end(), name, by_name);
  return it != folders_.end() && it->first == name;
}

// Reads the theme \p name: its index.theme (the first found in the base
// folders holding the theme) and the icons its directories list.
// \p parents gets the themes it inherits from that exist.
bool Theme_Set::load_(const std::string &name, Theme &t,
                      std::vector<std::string> &parents) const {
  parents.clear();
  if (!is_icon_name(name)) return false;
  t.name = name;
  for (auto it =
           std::lower_bound(folders_.begin(), folders_.end(), name, by_name);
       it != folders_.end() && it->first == name; ++it)
    t.roots.push_back(search_path_[static_cast<size_t>(it->second)] + "/" +
                      name);
  std::string text;
  auto root = t.roots.begin();
  while (root != t.roots.end() && !read_text(*root + "/index.theme", text))
    ++root;
  if (root == t.roots.end()) return false;
  Theme_Index index = parse_index(
      text, [this](std::string_view n) { return is_theme_folder_(n); });
  text = std::string();
  t.dirs = std::move(index.dirs);
  parents = std::move(index.inherits);
  for (size_t d = 0; d < t.dirs.size(); ++d) {
    for (size_t r = 0; r < t.roots.size(); ++r) {
      list_folder(t.roots[r] + "/" + t.dirs[d].path,
                  [&](const std::string &n, Icon_Format f) {
                    t.icons[n].push_back(
                        Entry{static_cast<int>(d), static_cast<int>(r), f});
                  });
    }
  }
  return true;
}

bool Theme_Set::find_in_(const Theme &t, const std::string &name, int size,
                         int scale, Icon_File &out) {
  const auto it = t.icons.find(name);
  if (it == t.icons.end()) return false;
  // A matching directory beats every other, the first listed of them
  // winning; without one the closest wins, the first listed on a tie.
  // "First" is index.theme's order of directories, then the search path's
  // order, then SVG, PNG, XPM.
  using Key = std::tuple<bool, int, int, int, int>;
  const Entry *best = nullptr;
  Key best_key{true, INT_MAX, INT_MAX, INT_MAX, INT_MAX};
  for (const Entry &e : it->second) {
    const Theme_Dir &d = t.dirs[static_cast<size_t>(e.dir)];
    const bool match = d.matches(size, scale);
    const Key key{!match, match ? 0 : d.distance(size, scale), e.dir, e.root,
                  static_cast<int>(e.format)};
    if (best == nullptr || key < best_key) {
      best = &e;
      best_key = key;
    }
  }
  out.path = t.roots[static_cast<size_t>(best->root)] + "/" +
             t.dirs[static_cast<size_t>(best->dir)].path + "/" + name +
             extension(best->format);
  out.format = best->format;
  out.name = name;
  return true;
}

Icon_File Theme_Set::find(std::string_view name, int size, int scale) const {
  Icon_File out;
  if (size <= 0 || scale <= 0) return out;
  for (const std::string &n : fallback_names(name)) {
    for (const Theme &t : themes_) {
      if (find_in_(t, n, size, scale, out)) return out;
    }
    const auto it = unthemed_.find(n);
    if (it == unthemed_.end()) continue;
    // The first base folder holding the name, and in it SVG, PNG, XPM.
    const Entry *best = &it->second.front();
    for (const Entry &e : it->second) {
      if (std::make_pair(e.root, static_cast<int>(e.format)) <
          std::make_pair(best->root, static_cast<int>(best->format)))
        best = &e;
    }
    out.path = search_path_[static_cast<size_t>(best->root)] + "/" + n +
               extension(best->format);
    out.format = best->format;
    out.name = n;
    return out;
  }
  return out;
}

}  // namespace vantrel
