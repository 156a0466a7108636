//
// The desktop's look from its sources in order.
//

#include "desktop/look.H"

#include <cctype>

namespace vantrel {

namespace {

// Merges desktop looks field by field and judges whether a look is dark or high contrast. In both
// judgements an explicit setting decides first, and the GTK theme's name, compared in lower case,
// stands in without one.
std::string lower(const std::string &s) {
  std::string out(s);
  for (char &c : out) c = static_cast<char>(std::tolower((unsigned char)c));
  return out;
}

bool ends_with(const std::string &s, const char *tail) {
  const std::string t(tail);
  // The size test keeps the subtraction from wrapping on a short string.
  return s.size() >= t.size() &&
         s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

Desktop_Look merged_look(const Desktop_Look &first,
                         const Desktop_Look &second) {
  Desktop_Look out = first;
  if (out.scheme == Desktop_Look::unset) out.scheme = second.scheme;
  if (out.contrast < 0) out.contrast = second.contrast;
  // The flag and the color move together.
  if (!out.has_accent && second.has_accent) {
    out.has_accent = true;
    out.accent = second.accent;
  }
  if (out.icon_theme.empty()) out.icon_theme = second.icon_theme;
  if (out.gtk_theme.empty()) out.gtk_theme = second.gtk_theme;
  return out;
}

bool look_is_dark(const Desktop_Look &look) {
  if (look.scheme == Desktop_Look::dark) return true;
  if (look.scheme == Desktop_Look::light) return false;
  // Both unset and no_preference get here, so "Adwaita-dark" still counts as dark.
  const std::string t = lower(look.gtk_theme);
  return ends_with(t, "-dark") || ends_with(t, ":dark") ||
         ends_with(t, "inverse");
}

bool look_is_high_contrast(const Desktop_Look &look) {
  // 0 is an answer too: it overrules a theme named "HighContrast".
  if (look.contrast >= 0) return look.contrast == 1;
  return lower(look.gtk_theme).compare(0, 12, "highcontrast") == 0;
}

}  // namespace vantrel
