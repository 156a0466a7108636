//
// What the environment says about icon themes.
//

#include "theme/environment.H"

#include "document/file.H"
#include "theme/icon_name.H"

#include <cstdlib>

namespace vantrel {

namespace {

std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The home folder, or "" when HOME is unset or relative.
std::string home() {
  const std::string h = env("HOME");
  return (!h.empty() && h[0] == '/') ? h : std::string();
}

// A small text file's contents, or "" (settings files are a few lines).
std::string read_small(const std::string &path) {
  File f(path.c_str());
  if (!f.readable() || f.size() > 65536) return std::string();
  std::string text(f.size(), '\0');
  const ssize_t n = f.read(&text[0], text.size());
  if (n < 0) return std::string();
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string trimmed(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
    --e;
  return s.substr(b, e - b);
}

}  // namespace

std::vector<std::string> split_path_list(const std::string &list) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    std::string part = list.substr(start, colon - start);
    while (part.size() > 1 && part.back() == '/') part.pop_back();
    if (!part.empty() && part[0] == '/') out.push_back(part);
    start = colon + 1;
  }
  return out;
}

std::vector<std::string> default_search_path() {
  std::vector<std::string> out;
  const std::string h = home();
  if (!h.empty()) out.push_back(h + "/.icons");
  std::string data_home = env("XDG_DATA_HOME");
  if (data_home.empty() || data_home[0] != '/')
    data_home = h.empty() ? std::string() : h + "/.local/share";
  if (!data_home.empty()) out.push_back(data_home + "/icons");
  std::vector<std::string> dirs = split_path_list(env("XDG_DATA_DIRS"));
  if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
  for (const std::string &d : dirs) out.push_back(d + "/icons");
  out.push_back("/usr/share/pixmaps");
  return out;
}

std::string settings_ini_theme(const std::string &text) {
  bool in_settings = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = trimmed(text.substr(start, nl - start));
    start = nl + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      in_settings = line == "[Settings]";
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_settings || eq == std::string::npos) continue;
    if (trimmed(line.substr(0, eq)) != "gtk-icon-theme-name") continue;
    std::string v = trimmed(line.substr(eq + 1));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
      v = v.substr(1, v.size() - 2);
    return v;
  }
  return std::string();
}

std::string settings_ini_theme() {
  std::vector<std::string> config;
  std::string config_home = env("XDG_CONFIG_HOME");
  if (config_home.empty() || config_home[0] != '/')
    config_home = home().empty() ? std::string() : home() + "/.config";
  if (!config_home.empty()) config.push_back(config_home);
  std::vector<std::string> dirs = split_path_list(env("XDG_CONFIG_DIRS"));
  if (dirs.empty()) dirs = {"/etc/xdg"};
  config.insert(config.end(), dirs.begin(), dirs.end());
  for (const std::string &c : config) {
    const std::string theme =
        settings_ini_theme(read_small(c + "/gtk-3.0/settings.ini"));
    if (is_icon_name(theme)) return theme;
  }
  return std::string();
}

std::string default_theme() {
  for (const std::string &base : default_search_path())
    if (File((base + "/Adwaita/index.theme").c_str()).readable())
      return "Adwaita";
  return "hicolor";
}

std::string environment_theme(const std::string &desktop_theme) {
  const std::string forced = env("VANTREL_ICON_THEME");
  if (is_icon_name(forced)) return forced;
  if (is_icon_name(desktop_theme)) return desktop_theme;
  const std::string ini = settings_ini_theme();
  return ini.empty() ? default_theme() : ini;
}

}  // namespace vantrel
