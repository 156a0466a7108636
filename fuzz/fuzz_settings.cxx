//
// libFuzzer target: what the environment's text chooses: GTK's settings.ini
// (settings_ini_theme()) and XDG folder lists (split_path_list()), both read
// from the same bytes.
//
// settings.ini: the value found is one trimmed line's, from the [Settings]
// group, and stays the value when more text follows; a plain theme name
// written there is read back as written.
// Folder lists: exactly the absolute parts come back, in order, each
// without trailing slashes and without a ':'.
//

#include "check.H"
#include "theme/environment.H"
#include "theme/icon_name.H"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using fuzz::check;

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void check_settings(const std::string &text) {
  const std::string theme = vantrel::settings_ini_theme(text);
  check(theme.find('\n') == std::string::npos);
  if (theme.empty()) return;
  check(text.find("[Settings]") != std::string::npos);
  check(text.find("gtk-icon-theme-name") != std::string::npos);
  check(text.find(theme) != std::string::npos);
  // The first line that sets it wins, whatever follows.
  check(vantrel::settings_ini_theme(text + "\n[Settings]\n"
                                           "gtk-icon-theme-name=Other\n") ==
        theme);
}

// A name written into a settings.ini of its own is read back unchanged
// (its quotes removed, when it has them).
void check_written(const std::string &text) {
  const std::string name = text.substr(0, text.find('\n'));
  if (!vantrel::is_icon_name(name) || blank(name.front()) || blank(name.back()))
    return;
  std::string expected = name;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    expected = name.substr(1, name.size() - 2);
  const std::string ini = "# written\n[Settings]\ngtk-theme-name=Ignored\n"
                          "gtk-icon-theme-name = " +
                          name + "\n";
  check(vantrel::settings_ini_theme(ini) == expected);
  // In another group it is not the theme.
  check(vantrel::settings_ini_theme("[Other]\ngtk-icon-theme-name=" + name)
            .empty());
}

void check_paths(const std::string &list) {
  const std::vector<std::string> dirs = vantrel::split_path_list(list);
  size_t at = 0, kept = 0;
  // Walk the parts of the list, matching each absolute one with the next
  // folder returned.
  while (at <= list.size()) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    if (end > at && list[at] == '/') {
      check(kept < dirs.size());
      const std::string &d = dirs[kept++];
      check(!d.empty() && d.front() == '/');
      check(d.find(':') == std::string::npos);
      check(d == "/" || d.back() != '/');
      // The part, less any trailing slashes.
      check(list.compare(at, d.size(), d) == 0 && d.size() <= end - at);
      for (size_t i = at + d.size(); i < end; ++i) check(list[i] == '/');
    }
    at = end + 1;
  }
  check(kept == dirs.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  check_settings(text);
  check_written(text);
  check_paths(text);
  return 0;
}
