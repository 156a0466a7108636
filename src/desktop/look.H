//
// What a desktop says about its look, from one source or from all of them
// in order. Internal to the library; no FLTK, no D-Bus, no X.
//

#ifndef vantrel_desktop_look_H
#define vantrel_desktop_look_H

#include <string>

namespace vantrel {

/// The look a source gives; each field says whether the source set it.
struct Desktop_Look {
  /// The colour scheme as the portal numbers it.
  enum Scheme { unset = -1, no_preference = 0, dark = 1, light = 2 };
  int scheme = unset;
  /// -1 unset, 0 normal contrast, 1 high contrast.
  int contrast = -1;
  /// The accent colour, 0xRRGGBB, valid when has_accent.
  bool has_accent = false;
  unsigned accent = 0;
  /// The icon theme's folder name, "" when unset (always a valid name).
  std::string icon_theme;
  /// The GTK theme's name, "" when unset (XSETTINGS' Net/ThemeName).
  std::string gtk_theme;

  bool operator==(const Desktop_Look &o) const {
    return scheme == o.scheme && contrast == o.contrast &&
           has_accent == o.has_accent && (!has_accent || accent == o.accent) &&
           icon_theme == o.icon_theme && gtk_theme == o.gtk_theme;
  }
  bool operator!=(const Desktop_Look &o) const { return !(*this == o); }
};

/// The look of the desktop from its sources in order: each field from the
/// first source that sets it (\p first before \p second). A GTK theme name
/// that says dark ("Adwaita-dark", "HighContrastInverse") or high contrast
/// ("HighContrast...") stands for a scheme or contrast no source set.
Desktop_Look merged_look(const Desktop_Look &first, const Desktop_Look &second);

/// Whether the merged look asks for dark surfaces.
bool look_is_dark(const Desktop_Look &look);
/// Whether the merged look asks for high contrast.
bool look_is_high_contrast(const Desktop_Look &look);

}  // namespace vantrel

#endif
