//
// Where the render helper is looked for.
//

#include "helper_paths.H"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

namespace vantrel {

std::vector<std::string> helper_candidates() {
  const char *env = std::getenv("VANTREL_RENDER_HELPER");
  if (env && *env) return {env};
  std::vector<std::string> paths;
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    paths.push_back(dir + render_helper_from_bindir);
  }
  paths.push_back(render_helper_built);
  paths.push_back(render_helper_installed);
  return paths;
}

}  // namespace vantrel
