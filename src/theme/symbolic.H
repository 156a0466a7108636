//
// Symbolic icons: the stylesheet that draws them in chosen colours.
// Internal to the library.
//

#ifndef vantrel_theme_symbolic_H
#define vantrel_theme_symbolic_H

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

/// Whether \p name is a symbolic icon's name (ends with "-symbolic").
bool is_symbolic_name(std::string_view name);

/// A user stylesheet that fills every shape with the \p foreground colour
/// and shapes of class warning, error and success with theirs, beating the
/// document's attributes and inline styles (every rule is !important);
/// shapes of class foreground-stroke, warning-stroke... get their stroke
/// coloured the same way. Each colour is 0xRRGGBB00, as rgb_of() gives it.
std::string symbolic_stylesheet(uint32_t foreground, uint32_t warning,
                                uint32_t error, uint32_t success);

}  // namespace vantrel

#endif
