//
// What the environment says about icon themes: the folders they are
// searched in, and the theme the user chose. Internal to the library.
//

#ifndef vantrel_theme_environment_H
#define vantrel_theme_environment_H

#include <string>
#include <vector>

namespace vantrel {

/// The folders icon themes are looked for in, in order: ~/.icons,
/// $XDG_DATA_HOME/icons (~/.local/share/icons), each of $XDG_DATA_DIRS
/// (/usr/local/share:/usr/share) followed by /icons, and /usr/share/pixmaps.
/// Relative paths in the variables are ignored, as the XDG base directory
/// rules say.
std::vector<std::string> default_search_path();

/// The icon theme the user chose: VANTREL_ICON_THEME when set, else
/// \p desktop_theme (what the desktop's portal or XSETTINGS manager says)
/// when a valid name, else gtk-icon-theme-name from GTK's settings.ini
/// ($XDG_CONFIG_HOME/gtk-3.0, then each of $XDG_CONFIG_DIRS/gtk-3.0,
/// default /etc/xdg), else default_theme().
std::string environment_theme(const std::string &desktop_theme = "");

/// gtk-icon-theme-name from GTK's settings.ini, or "" (see above).
std::string settings_ini_theme();

/// The theme a desktop uses when nothing is set, as GTK does: "Adwaita"
/// when its index.theme is in the default search path, else "hicolor".
std::string default_theme();

/// gtk-icon-theme-name of the [Settings] group of a settings.ini text, or
/// "" when it has none.
std::string settings_ini_theme(const std::string &text);

/// Splits a colon-separated list of absolute folders, leaving out empty
/// and relative ones.
std::vector<std::string> split_path_list(const std::string &list);

}  // namespace vantrel

#endif
