//
// vantrel-render: where fonts are read from. Internal to the helper.
//

#ifndef vantrel_render_font_paths_H
#define vantrel_render_font_paths_H

#include <string>
#include <vector>

namespace vantrel {

/// fontconfig's font, cache and configuration directories and its
/// configuration files, as it names them: what the sandbox leaves
/// readable. Loads fontconfig's configuration first if no one has; that
/// starts no thread.
std::vector<std::string> font_paths();

}  // namespace vantrel

#endif
