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
#include <tuple>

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

// Calls add(name, format) for each icon file the folder lists.
template <class Add> void list_folder(const std::string &folder, Add add) {
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) return;
  std::string name;
  Icon_Format format;
  while (const dirent *e = readdir(d)) {
    if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
      continue;
    if (icon_file_name(e->d_name, name, format)) add(name, format);
  }
  closedir(d);
}

bool is_folder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The whole of a small text file (index.theme files are a few KiB; hicolor's
// is 40 KiB), or false.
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

}  // namespace

Theme_Set::Theme_Set(std::vector<std::string> search_path,
                     const std::string &theme)
    : search_path_(std::move(search_path)) {
  std::vector<std::string> seen;
  theme_found_ = load_(theme, seen);
  if (std::find(seen.begin(), seen.end(), "hicolor") == seen.end())
    load_("hicolor", seen);
  for (size_t r = 0; r < search_path_.size(); ++r) {
    list_folder(search_path_[r], [&](const std::string &n, Icon_Format f) {
      unthemed_[n].push_back(Entry{-1, static_cast<int>(r), f});
    });
  }
}

// Loads the theme \p name and, depth first, the themes it inherits from.
bool Theme_Set::load_(const std::string &name, std::vector<std::string> &seen) {
  if (!is_icon_name(name)) return false;
  if (std::find(seen.begin(), seen.end(), name) != seen.end()) return true;
  seen.push_back(name);
  Theme t;
  t.name = name;
  bool indexed = false;
  for (const std::string &base : search_path_) {
    const std::string root = base + "/" + name;
    if (!is_folder(root)) continue;
    t.roots.push_back(root);
    std::string text;
    // The first index.theme found is the theme's.
    if (!indexed && read_text(root + "/index.theme", text)) {
      t.index = parse_index(text);
      indexed = true;
    }
  }
  if (!indexed) return false;
  for (size_t d = 0; d < t.index.dirs.size(); ++d) {
    for (size_t r = 0; r < t.roots.size(); ++r) {
      list_folder(t.roots[r] + "/" + t.index.dirs[d].path,
                  [&](const std::string &n, Icon_Format f) {
                    t.icons[n].push_back(
                        Entry{static_cast<int>(d), static_cast<int>(r), f});
                  });
    }
  }
  const std::vector<std::string> parents = t.index.inherits;
  themes_.push_back(std::move(t));
  for (const std::string &p : parents) load_(p, seen);
  return true;
}

std::vector<std::string> Theme_Set::chain() const {
  std::vector<std::string> out;
  for (const Theme &t : themes_) out.push_back(t.name);
  return out;
}

bool Theme_Set::find_in_(const Theme &t, const std::string &name, int size,
                         int scale, Icon_File &out) const {
  const auto it = t.icons.find(name);
  if (it == t.icons.end()) return false;
  const Entry *best = nullptr;
  std::tuple<int, int, int, int> best_key{INT_MAX, 0, 0, 0};
  for (const Entry &e : it->second) {
    const Theme_Dir &d = t.index.dirs[static_cast<size_t>(e.dir)];
    const int dist =
        d.matches(size, scale) ? 0 : std::max(1, d.distance(size, scale));
    const std::tuple<int, int, int, int> key{dist, static_cast<int>(e.format),
                                             e.dir, e.root};
    if (best == nullptr || key < best_key) {
      best = &e;
      best_key = key;
    }
  }
  const Theme_Dir &d = t.index.dirs[static_cast<size_t>(best->dir)];
  out.path = t.roots[static_cast<size_t>(best->root)] + "/" + d.path + "/" +
             name + extension(best->format);
  out.format = best->format;
  out.name = name;
  out.theme = t.name;
  out.dir_size = d.size;
  out.exact = std::get<0>(best_key) == 0;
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
    if (it != unthemed_.end()) {
      const Entry *best = &it->second.front();
      for (const Entry &e : it->second) {
        if (std::make_pair(static_cast<int>(e.format), e.root) <
            std::make_pair(static_cast<int>(best->format), best->root))
          best = &e;
      }
      out.path = search_path_[static_cast<size_t>(best->root)] + "/" + n +
                 extension(best->format);
      out.format = best->format;
      out.name = n;
      return out;
    }
  }
  return out;
}

}  // namespace vantrel
