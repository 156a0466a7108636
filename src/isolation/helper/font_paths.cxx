//
// vantrel-render: fontconfig's paths.
//

#include "font_paths.H"

#include <fontconfig/fontconfig.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vantrel {

namespace {

// path with symbolic links resolved; empty when it does not exist.
std::string real_path(const std::string &path) {
  std::unique_ptr<char, decltype(&std::free)> real(
      realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// Whether path is dir or lies below it.
bool beneath(const std::string &path, const std::string &dir) {
  return path.compare(0, dir.size(), dir) == 0 &&
         (path.size() == dir.size() || path[dir.size()] == '/' || dir == "/");
}

// The user's home folders (HOME's and the password database's), by their
// real paths.
std::vector<std::string> home_folders() {
  std::vector<std::string> homes;
  if (const char *env = std::getenv("HOME"))
    if (*env) homes.push_back(real_path(env));
  if (const passwd *pw = getpwuid(geteuid()))
    if (pw->pw_dir && *pw->pw_dir) homes.push_back(real_path(pw->pw_dir));
  homes.erase(std::remove(homes.begin(), homes.end(), std::string()),
              homes.end());
  return homes;
}

// Whether the sandbox may open a whole folder: never /, a home folder or
// one above a home folder.
bool folder_allowed(const std::string &folder,
                    const std::vector<std::string> &homes) {
  const std::string real = real_path(folder);
  if (real.empty() || real == "/") return false;
  return std::none_of(homes.begin(), homes.end(), [&real](const auto &home) {
    return beneath(home, real);
  });
}

std::string folder_of(const std::string &file) {
  const size_t slash = file.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : file.substr(0, slash);
}

}  // namespace

std::vector<std::string> font_paths() {
  std::vector<std::string> paths;
  FcConfig *config = FcConfigGetCurrent();
  if (!config) return paths;
  const std::vector<std::string> homes = home_folders();
  // The folders that hold the fonts found; a font lying in a folder that
  // may not be opened whole, by itself.
  for (FcSetName set : {FcSetSystem, FcSetApplication}) {
    const FcFontSet *fonts = FcConfigGetFonts(config, set);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
      FcChar8 *file = nullptr;
      if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) !=
              FcResultMatch ||
          !file || file[0] != '/')
        continue;
      const std::string path(reinterpret_cast<const char *>(file));
      const std::string folder = folder_of(path);
      paths.push_back(folder_allowed(folder, homes) ? folder : path);
    }
  }
  // Its caches and configuration, but never a home folder or / whole.
  FcStrList *folders[] = {FcConfigGetCacheDirs(config),
                          FcConfigGetConfigDirs(config)};
  for (FcStrList *list : folders) {
    if (!list) continue;
    while (FcChar8 *path = FcStrListNext(list)) {
      const std::string folder(reinterpret_cast<const char *>(path));
      if (folder_allowed(folder, homes)) paths.push_back(folder);
    }
    FcStrListDone(list);
  }
  if (FcStrList *files = FcConfigGetConfigFiles(config)) {
    while (FcChar8 *path = FcStrListNext(files))
      paths.emplace_back(reinterpret_cast<const char *>(path));
    FcStrListDone(files);
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

}  // namespace vantrel
