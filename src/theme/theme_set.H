//
// A theme with the themes it inherits from and hicolor, over a search path:
// the look-up of icon files by name and size. Internal to the library.
//

#ifndef vantrel_theme_theme_set_H
#define vantrel_theme_theme_set_H

#include "theme/index_file.H"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantrel {

/// The formats an icon file may have, in the order they are tried within
/// one folder: SVG renders at any size without loss.
enum class Icon_Format { svg, png, xpm };

/// An icon file found by name.
struct Icon_File {
  std::string path;  ///< empty when nothing was found
  Icon_Format format = Icon_Format::svg;
  std::string name;  ///< the name found (after any fallback)
};

/// A theme, the themes it inherits from (depth first, each once, so that a
/// loop in Inherits ends) and then hicolor, with the names of the icon
/// files each directory holds, read once when the set is made. Look-ups
/// then touch no file: a name that no directory listed is never opened.
///
/// Hostile themes cost little: each base folder is listed once, so an
/// inherited name that names no theme folder costs a look-up in that
/// listing; the chain is walked without recursion, at most max_depth steps
/// deep and max_themes themes in all.
class Theme_Set {
public:
  /// Themes more Inherits steps than this from the theme asked for are not
  /// searched.
  static constexpr int max_depth = 64;
  /// The most themes searched besides hicolor.
  static constexpr size_t max_themes = 256;

  /// Reads the themes' index files and folders. \p search_path is the list
  /// of base folders, in order; \p theme the theme's folder name (refused,
  /// like an unknown theme, when it is not a plain name).
  Theme_Set(std::vector<std::string> search_path, const std::string &theme);

  /// Whether the theme asked for has an index.theme in a base folder.
  bool theme_found() const { return theme_found_; }

  /// The file for the icon \p name at \p size × \p scale, as the
  /// freedesktop look-up chooses it: the name in each theme of the set in
  /// turn, then among the unthemed files of the base folders (the first
  /// base folder holding one), then the same for each shorter name it
  /// falls back to. Within a theme, the first directory in index.theme
  /// order whose size matches wins; without one, the directory whose
  /// distance from the size is smallest, the first of those on a tie. One
  /// directory spread over several base folders is looked at in search
  /// path order, and within one folder SVG comes before PNG before XPM. A
  /// refused name (see is_icon_name()) finds nothing.
  Icon_File find(std::string_view name, int size, int scale) const;

private:
  struct Entry {
    int dir;   // index into the theme's dirs, -1 for an unthemed file
    int root;  // index into the theme's roots (or the search path)
    Icon_Format format;
  };
  using Names = std::unordered_map<std::string, std::vector<Entry>>;
  struct Theme {
    std::string name;
    std::vector<Theme_Dir> dirs;
    std::vector<std::string> roots;  // base folder + "/" + name, existing
    Names icons;
  };

  std::vector<std::string> search_path_;
  // Each folder lying in a base folder, with the base folder's index,
  // sorted by name and then in search path order.
  std::vector<std::pair<std::string, int>> folders_;
  std::vector<Theme> themes_;
  Names unthemed_;
  bool theme_found_ = false;

  void list_base_folders_();
  bool is_theme_folder_(std::string_view name) const;
  bool load_(const std::string &name, Theme &t,
             std::vector<std::string> &parents) const;
  static bool find_in_(const Theme &t, const std::string &name, int size,
                       int scale, Icon_File &out);
};

}  // namespace vantrel

#endif
