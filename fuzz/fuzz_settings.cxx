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
// The environment: the text's first lines set HOME, XDG_DATA_HOME,
// XDG_DATA_DIRS and VANTREL_ICON_THEME, the rest is the user's
// settings.ini (XDG_CONFIG_HOME and XDG_CONFIG_DIRS point at a folder of
// the target's). Every search folder is absolute, the data folders come in
// their list's order; the theme is VANTREL_ICON_THEME when that is an
// icon name, else the settings.ini's when that is one, else hicolor.
//

#include "check.H"
#include "theme/environment.H"
#include "theme/icon_name.H"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// The next line of text from at on ("" past the end), as setenv() keeps
// it: up to a NUL.
std::string next_line(const std::string &text, size_t &at) {
  if (at > text.size()) return std::string();
  size_t end = text.find('\n', at);
  if (end == std::string::npos) end = text.size();
  std::string line = text.substr(at, end - at);
  at = end + 1;
  return line.substr(0, line.find('\0'));
}

bool ends_with(const std::string &s, const std::string &end) {
  return s.size() >= end.size() &&
         s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool regular_file(const std::string &name) {
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

void check_environment(const std::string &text) {
  // A folder of the target's, holding gtk-3.0/settings.ini.
  static const std::string config = [] {
    std::string dir = "/tmp/vantrel-fuzz-settings-XXXXXX";
    check(mkdtemp(&dir[0]) != nullptr);
    check(mkdir((dir + "/gtk-3.0").c_str(), 0700) == 0);
    return dir;
  }();
  static const bool cleaned = (std::atexit([] {
                                 const std::string dir = config + "/gtk-3.0";
                                 unlink((dir + "/settings.ini").c_str());
                                 rmdir(dir.c_str());
                                 rmdir(config.c_str());
                               }),
                               true);
  (void)cleaned;
  size_t at = 0;
  const std::string home = next_line(text, at);
  const std::string data_home = next_line(text, at);
  const std::string data_dirs = next_line(text, at);
  const std::string forced = next_line(text, at);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  setenv("XDG_DATA_DIRS", data_dirs.c_str(), 1);
  setenv("VANTREL_ICON_THEME", forced.c_str(), 1);

  const std::vector<std::string> path = vantrel::default_search_path();
  check(!path.empty() && path.back() == "/usr/share/pixmaps");
  for (const std::string &p : path)
    check(p[0] == '/' && (ends_with(p, "icons") || &p == &path.back()));
  std::vector<std::string> dirs = vantrel::split_path_list(data_dirs);
  if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
  // The data folders, in order, just before the pixmaps.
  check(path.size() >= dirs.size() + 1);
  const size_t first = path.size() - 1 - dirs.size();
  for (size_t i = 0; i < dirs.size(); ++i)
    check(path[first + i] == dirs[i] + "/icons");

  if (vantrel::is_icon_name(forced)) {
    check(vantrel::environment_theme() == forced);
    return;
  }
  const std::string settings = at < text.size() ? text.substr(at) : "";
  const std::string file = config + "/gtk-3.0/settings.ini";
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  check(fd >= 0 && write(fd, settings.data(), settings.size()) ==
                       static_cast<ssize_t>(settings.size()));
  close(fd);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
  // With nothing chosen, the theme a desktop uses: Adwaita when its index
  // file is a regular file in one of the search folders, else hicolor.
  bool adwaita = false;
  for (const std::string &p : path)
    if (regular_file(p + "/Adwaita/index.theme")) adwaita = true;
  const std::string fallback = adwaita ? "Adwaita" : "hicolor";
  check(vantrel::default_theme() == fallback);
  const std::string written = vantrel::settings_ini_theme(settings);
  check(vantrel::environment_theme() ==
        (vantrel::is_icon_name(written) ? written : fallback));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  check_settings(text);
  check_written(text);
  check_paths(text);
  check_environment(text);
  return 0;
}
