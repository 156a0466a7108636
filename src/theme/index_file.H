//
// A theme's index.theme: its directories and the themes it inherits from.
// Internal to the library.
//

#ifndef vantrel_theme_index_file_H
#define vantrel_theme_index_file_H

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
  int min_size = 0;
  int max_size = 0;
  int threshold = 2;

  /// Whether icons of this directory suit \p size at \p scale as they are.
  bool matches(int size, int scale) const;
  /// How far, in device pixels, this directory's icons are from \p size at
  /// \p scale (0 when they match).
  int distance(int size, int scale) const;
};

/// What index.theme says.
struct Theme_Index {
  std::string name;                   ///< Name=, shown to people
  std::vector<std::string> inherits;  ///< Inherits=, in order
  std::vector<Theme_Dir> dirs;        ///< Directories= and ScaledDirectories=
};

/// Reads the text of an index.theme. Directories without a section of
/// their own, or with no Size, or with a path that leaves the theme's
/// folder (absolute or with a ".." part), are left out.
Theme_Index parse_index(std::string_view text);

/// Whether \p path is a relative path of plain parts: not empty, no ".."
/// or "." part, no empty part, no NUL.
bool is_plain_relative_path(std::string_view path);

}  // namespace vantrel

#endif
