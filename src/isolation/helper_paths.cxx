//
// Where the render helper is looked for.
//

#include "helper_paths.H"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace vantrel {

namespace {

struct Registered {
  std::mutex mutex;
  std::string path;
};

// Never destroyed: programs may register before main() and look after it.
Registered &registered() {
  static Registered *r = new Registered;
  return *r;
}

}  // namespace

void register_helper_path(const std::string &path) {
  Registered &r = registered();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.path = path;
}

std::vector<std::string> helper_candidates() {
  const char *env = std::getenv("VANTREL_RENDER_HELPER");
  if (env && *env) return {env};
  std::vector<std::string> paths;
  {
    Registered &r = registered();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.path.empty()) paths.push_back(r.path);
  }
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    paths.push_back(dir + render_helper_from_bindir);
  }
  paths.push_back(render_helper_installed);
  return paths;
}

}  // namespace vantrel
