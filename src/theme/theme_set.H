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
#include <vector>

namespace vantrel {

/// The formats an icon file may have, in the order they are preferred
/// among files of the same fit: SVG renders at any size without loss.
enum class Icon_Format { svg, png, xpm };

/// An icon file found by name.
struct Icon_File {
  std::string path;  ///< empty when nothing was found
  Icon_Format format = Icon_Format::svg;
  std::string name;    ///< the name found (after any fallback)
  std::string theme;   ///< the theme it came from; "" when unthemed
  int dir_size = 0;    ///< its directory's nominal Size (0 when unthemed)
  bool exact = false;  ///< its directory fits the size asked for as it is
};

/// A theme, the themes it inherits from (depth first, each once, so that a
/// loop in Inherits ends) and then hicolor, with the names of the icon
/// files each directory holds, read once when the set is made. Look-ups
/// then touch no file: a name that no directory listed is never opened.
class Theme_Set {
public:
  /// Reads the themes' index files and folders. \p search_path is the list
  /// of base folders, in order; \p theme the theme's folder name (refused,
  /// like an unknown theme, when it is not a plain name).
  Theme_Set(std::vector<std::string> search_path, const std::string &theme);

  /// Whether the theme asked for has an index.theme in a base folder.
  bool theme_found() const { return theme_found_; }
  /// The themes searched, in order.
  std::vector<std::string> chain() const;

  /// The best file for the icon \p name at \p size × \p scale: the name
  /// itself in every theme of the set and then among the unthemed files of
  /// the base folders, then the same for each shorter name it falls back
  /// to. Within a theme the file whose directory is closest to the size
  /// wins; among equally close ones, SVG before PNG before XPM, then the
  /// order of index.theme and of the search path. A refused name (see
  /// is_icon_name()) finds nothing.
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
    Theme_Index index;
    std::vector<std::string> roots;  // base folder + "/" + name, existing
    Names icons;
  };

  std::vector<std::string> search_path_;
  std::vector<Theme> themes_;
  Names unthemed_;
  bool theme_found_ = false;

  bool load_(const std::string &name, std::vector<std::string> &seen);
  bool find_in_(const Theme &t, const std::string &name, int size, int scale,
                Icon_File &out) const;
};

}  // namespace vantrel

#endif
