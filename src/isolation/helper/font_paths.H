//
// vantrel-render: where fonts are read from. Internal to the helper.
//

#ifndef vantrel_render_font_paths_H
#define vantrel_render_font_paths_H

#include <string>
#include <vector>

namespace vantrel {

/// What the sandbox leaves readable: the folders that hold the fonts
/// fontconfig found (a font whose folder is /, a home folder or one above
/// a home folder, by itself), fontconfig's cache and configuration folders
/// (but never /, a home folder or one above one) and its configuration
/// files, as it names them. Loads fontconfig's configuration first if no one
/// has; that starts no thread.
std::vector<std::string> font_paths();

}  // namespace vantrel

#endif
