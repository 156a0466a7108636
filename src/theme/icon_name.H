//
// Icon and theme names: which are accepted, and the shorter names a name
// falls back to. Internal to the library.
//

#ifndef vantrel_theme_icon_name_H
#define vantrel_theme_icon_name_H

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

/// Whether \p name may name an icon or a theme: one plain file name part,
/// at most 255 bytes, no '/', no NUL, not starting with '.' (which refuses
/// "." and ".." and every hidden name), no control characters.
bool is_icon_name(std::string_view name);

/// \p name and the names it falls back to, by dropping its last "-part"
/// one at a time: "go-next-rtl", "go-next", "go". Empty when \p name is
/// refused.
std::vector<std::string> fallback_names(std::string_view name);

}  // namespace vantrel

#endif
