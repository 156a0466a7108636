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

/// The colours of a symbolic icon, each 0xRRGGBB.
struct Symbolic_Colors {
  uint32_t foreground;
  uint32_t warning;
  uint32_t error;
  uint32_t success;
  bool operator==(const Symbolic_Colors &o) const {
    return foreground == o.foreground && warning == o.warning &&
           error == o.error && success == o.success;
  }
  bool operator!=(const Symbolic_Colors &o) const { return !(*this == o); }
};

/// Whether \p name is a symbolic icon's name (ends with "-symbolic").
bool is_symbolic_name(std::string_view name);

/// A user stylesheet that fills every shape with the foreground colour and
/// shapes of class warning, error and success with theirs, beating the
/// document's attributes and inline styles (every rule is !important);
/// shapes of class foreground-stroke, warning-stroke... get their stroke
/// coloured the same way.
std::string symbolic_stylesheet(const Symbolic_Colors &c);

}  // namespace vantrel

#endif
