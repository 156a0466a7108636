//
// The XSETTINGS property (_XSETTINGS_SETTINGS on the settings manager's
// window), parsed as the XSETTINGS specification lays it out. The bytes
// come from another process: every size is checked against what is left.
// Internal to the library; no X.
//

#ifndef vantrel_desktop_xsettings_H
#define vantrel_desktop_xsettings_H

#include "desktop/look.H"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

/// One setting of the property.
struct Xsetting {
  enum Type { integer = 0, string = 1, color = 2 };
  Type type = integer;
  std::string name;
  int32_t integer_value = 0;
  std::string string_value;
  uint16_t rgba[4] = {0, 0, 0, 0};
};

/// The most settings kept from one property, and the longest name and
/// string value accepted; a property beyond them is refused as a whole.
constexpr size_t xsettings_max_settings = 4096;
constexpr size_t xsettings_max_string = 4096;

/// Parses \p len bytes of the property into \p out. \return false (and
/// \p out empty) when the bytes do not hold a well-formed property: an
/// unknown byte order or type, a size running past the end, more settings
/// or longer strings than the limits above.
bool parse_xsettings(const unsigned char *data, size_t len,
                     std::vector<Xsetting> &out);

/// The look the settings give: Net/IconThemeName (when a valid theme
/// name) and Net/ThemeName.
Desktop_Look xsettings_look(const std::vector<Xsetting> &settings);

}  // namespace vantrel

#endif
