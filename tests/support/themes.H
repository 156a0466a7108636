//
// Test support: small icon themes made in a temporary folder.
//

#ifndef vantrel_test_support_themes_H
#define vantrel_test_support_themes_H

#include "support/files.H"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vt {

/// A temporary folder to build base folders and themes in.
class Theme_Tree {
  TempDir dir_;

public:
  /// The absolute path of \p rel inside the tree.
  std::string path(const std::string &rel) const {
    return dir_.path() + "/" + rel;
  }
  /// Writes \p text to the file \p rel, making its folders.
  void put(const std::string &rel, const std::string &text = "icon") const {
    const std::filesystem::path p(path(rel));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  /// Copies the file \p from to \p rel.
  void copy(const std::string &from, const std::string &rel) const {
    const std::filesystem::path p(path(rel));
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::copy_file(from, p);
  }
  /// Writes base/theme/index.theme: Inherits (when not empty) and one
  /// section per directory, each given as its path and its keys' lines.
  void
  theme(const std::string &base, const std::string &theme,
        const std::string &inherits,
        const std::vector<std::pair<std::string, std::string>> &dirs) const {
    std::string text = "[Icon Theme]\nName=" + theme + "\n";
    if (!inherits.empty()) text += "Inherits=" + inherits + "\n";
    text += "Directories=";
    for (size_t i = 0; i < dirs.size(); ++i)
      text += (i ? "," : "") + dirs[i].first;
    text += "\n";
    for (const auto &d : dirs) text += "\n[" + d.first + "]\n" + d.second;
    put(base + "/" + theme + "/index.theme", text);
  }
};

}  // namespace vt

#endif
