//
// A theme's index.theme: its directories and the themes it inherits from.
// Internal to the library.
//

#ifndef vantrel_theme_index_file_H
#define vantrel_theme_index_file_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

/// How a theme directory's icons fit sizes.
enum class Dir_Type { fixed, scalable, threshold };

/// One directory of a theme, as its section in index.theme describes it.
struct Theme_Dir {
  std::string path;  ///< relative to the theme's folder, e.g. "48x48/apps"
  int size = 0;
  int scale = 1;
  Dir_Type type = Dir_Type::threshold;
  int min_size = 0;  ///< MinSize, Size unless given
  int max_size = 0;  ///< MaxSize, Size unless given
  int threshold = 2;

  /// Whether icons of this directory suit \p size at \p scale as they are:
  /// the scales are equal and the size is Size (Fixed), within MinSize to
  /// MaxSize (Scalable) or within Size ± Threshold (Threshold).
  bool matches(int size, int scale) const;
  /// How far, in device pixels, this directory's icons are from \p size at
  /// \p scale, as the freedesktop look-up measures it: from Size × Scale
  /// (Fixed); from the range MinSize × Scale to MaxSize × Scale (Scalable);
  /// 0 within (Size ± Threshold) × Scale and otherwise from MinSize × Scale
  /// or MaxSize × Scale (Threshold). A directory of another scale may be 0
  /// away without matching.
  int distance(int size, int scale) const;
};

/// What index.theme says.
struct Theme_Index {
  std::vector<std::string> inherits;  ///< Inherits=, in order, each once
  std::vector<Theme_Dir> dirs;        ///< Directories= and ScaledDirectories=
};

/// The most directories read from one index.theme: a theme lists a few
/// hundred; the rest of a longer list is left out.
constexpr size_t max_theme_dirs = 10000;

/// Reads the text of an index.theme. Directories are kept in the order
/// listed, each once; those without a section of their own, with no Size,
/// or with a path that leaves the theme's folder (absolute or with a ".."
/// part) are left out. Inherits keeps each name once, and only those
/// \p is_theme accepts (every one when it is empty), so that a list of
/// names that name nothing costs no memory. Sections that no directory
/// names are not kept either.
Theme_Index
parse_index(std::string_view text,
            const std::function<bool(std::string_view)> &is_theme = {});

/// Whether \p path is a relative path of plain parts: not empty, no ".."
/// or "." part, no empty part, no NUL.
bool is_plain_relative_path(std::string_view path);

}  // namespace vantrel

#endif
