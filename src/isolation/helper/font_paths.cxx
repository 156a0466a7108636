//
// vantrel-render: fontconfig's paths.
//

#include "font_paths.H"

#include <fontconfig/fontconfig.h>

namespace vantrel {

std::vector<std::string> font_paths() {
  std::vector<std::string> paths;
  FcConfig *config = FcConfigGetCurrent();
  if (!config) return paths;
  FcStrList *lists[] = {
      FcConfigGetFontDirs(config), FcConfigGetCacheDirs(config),
      FcConfigGetConfigDirs(config), FcConfigGetConfigFiles(config)};
  for (FcStrList *list : lists) {
    if (!list) continue;
    while (FcChar8 *path = FcStrListNext(list))
      paths.emplace_back(reinterpret_cast<const char *>(path));
    FcStrListDone(list);
  }
  return paths;
}

}  // namespace vantrel
