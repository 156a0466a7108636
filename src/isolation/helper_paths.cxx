//
// Where the render helper is looked for.
//

#include "helper_paths.H"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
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

// Owned by root or this user, and writable by neither group nor others. A
// sticky directory of root or this user (such as /tmp) counts as not
// writable: others may add names to it but never rename or remove one of
// ours, and what they add is theirs, which fails this same check.
bool trusted(const struct stat &st, uid_t user) {
  if (st.st_uid != 0 && st.st_uid != user) return false;
  if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) return true;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether every directory on the way to path (its own name excluded) is
// trusted, following symbolic links as the kernel does.
bool folders_trusted(const std::string &path, uid_t user) {
  for (size_t at = 0; at != std::string::npos && at < path.size();
       at = path.find('/', at + 1)) {
    const std::string folder = at == 0 ? "/" : path.substr(0, at);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        !trusted(st, user))
      return false;
  }
  return true;
}

}  // namespace

bool trusted_helper_path(const std::string &path) {
  if (path.empty() || path[0] != '/') return false;
  const uid_t user = geteuid();
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !trusted(st, user) || !folders_trusted(path, user))
    return false;
  // And the file a symbolic link leads to, by its real path.
  std::unique_ptr<char, decltype(&std::free)> real(
      realpath(path.c_str(), nullptr), &std::free);
  return real && folders_trusted(real.get(), user);
}

void register_helper_path(const std::string &path) {
  Registered &r = registered();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.path = path;
}

std::vector<std::string> helper_candidates() {
  std::vector<std::string> paths;
  const char *env = std::getenv("VANTREL_RENDER_HELPER");
  if (env && *env) {
    if (trusted_helper_path(env)) paths.push_back(env);
    return paths;
  }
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
  paths.erase(std::remove_if(
                  paths.begin(), paths.end(),
                  [](const std::string &p) { return !trusted_helper_path(p); }),
              paths.end());
  return paths;
}

}  // namespace vantrel
