//
// vantrel-render: the new root.
//

#include "new_root.H"

#include "isolation/fd.H"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace vantrel {

namespace {

bool write_text(const char *path, const std::string &text) {
  Fd fd(open(path, O_WRONLY | O_CLOEXEC));
  return fd.valid() && write(fd.get(), text.data(), text.size()) ==
                           static_cast<ssize_t>(text.size());
}

// Maps this process's ids to themselves in its new user namespace.
bool map_ids(uid_t uid, gid_t gid) {
  // Writing gid_map needs setgroups denied first (Linux 3.19 and later).
  if (!write_text("/proc/self/setgroups", "deny") && errno != ENOENT)
    return false;
  return write_text("/proc/self/uid_map",
                    std::to_string(uid) + " " + std::to_string(uid) + " 1\n") &&
         write_text("/proc/self/gid_map",
                    std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
}

// Makes the directories of path that are missing (mode 0755).
bool make_directories(const std::string &path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string parent_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The access-time flags of the mount holding fd: a remount inside a user
// namespace must keep them.
unsigned long atime_flags(int fd) {
  struct statvfs s;
  if (fstatvfs(fd, &s) != 0) return 0;
  unsigned long flags = 0;
  if (s.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (s.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (s.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  return flags;
}

// Whether path is dir or lies below it.
bool beneath(const std::string &path, const std::string &dir) {
  return path.compare(0, dir.size(), dir) == 0 &&
         (path.size() == dir.size() || path[dir.size()] == '/' || dir == "/");
}

// Binds what fd opens (O_PATH) at target, read-only.
bool bind_read_only(int fd, bool directory, const std::string &target) {
  if (directory) {
    if (!make_directories(target)) return false;
  } else {
    if (!make_directories(parent_of(target))) return false;
    Fd file(open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!file.valid()) return false;
  }
  const std::string source = "/proc/self/fd/" + std::to_string(fd);
  if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC,
            nullptr) != 0)
    return false;
  return mount(nullptr, target.c_str(), nullptr,
               MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV |
                   MS_NOEXEC | atime_flags(fd),
               nullptr) == 0;
}

// A file or directory to bind, by its real path.
struct Bound {
  std::string path;
  Fd fd;  // O_PATH
  bool directory;
};

}  // namespace

bool New_Root::build(const std::vector<std::string> &paths) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !map_ids(uid, gid))
    return false;
  // Nothing mounted here reaches the namespace the helper came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return false;

  // What to bind, opened before the tmpfs hides anything: parents before
  // what lies beneath them, which comes along.
  std::vector<Bound> bound;
  std::vector<std::string> real;
  for (const std::string &path : paths) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) real.emplace_back(resolved);
  }
  std::sort(real.begin(), real.end(),
            [](const std::string &a, const std::string &b) {
              return a.size() < b.size() || (a.size() == b.size() && a < b);
            });
  real.erase(std::unique(real.begin(), real.end()), real.end());
  for (const std::string &path : real) {
    const bool covered =
        std::any_of(bound.begin(), bound.end(), [&path](const Bound &b) {
          return b.directory && beneath(path, b.path);
        });
    if (covered) continue;
    Fd fd(open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || fstat(fd.get(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    bound.push_back(Bound{path, std::move(fd), S_ISDIR(st.st_mode) != 0});
  }

  // Paths that are symbolic links, with their targets: in the new root
  // they lead to what is bound.
  std::vector<std::pair<std::string, std::string>> links;
  for (const std::string &path : paths) {
    struct stat st;
    char target[PATH_MAX];
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    links.emplace_back(path, std::string(target, static_cast<size_t>(n)));
  }

  // A directory every system has, to mount the tmpfs on; in this mount
  // namespace nobody else sees it covered. None that holds a font path:
  // until the helper enters the new root, the fonts are read (and
  // Landlock's rules made) at their own paths.
  std::string root;
  for (const char *candidate :
       {"/tmp", "/mnt", "/var/tmp", "/srv", "/opt", "/media", "/run"}) {
    struct stat st;
    const auto holds = [candidate](const std::string &path) {
      return beneath(path, candidate);
    };
    if (lstat(candidate, &st) != 0 || !S_ISDIR(st.st_mode) ||
        std::any_of(paths.begin(), paths.end(), holds) ||
        std::any_of(real.begin(), real.end(), holds))
      continue;
    if (mount("vantrel-root", candidate, "tmpfs",
              MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755,size=1m") == 0) {
      root = candidate;
      break;
    }
  }
  if (root.empty()) return false;

  for (const Bound &b : bound)
    if (!bind_read_only(b.fd.get(), b.directory, root + b.path)) return false;
  // A link whose directory is bound is there already.
  for (const auto &link : links)
    if (!make_directories(root + parent_of(link.first)) ||
        symlink(link.second.c_str(), (root + link.first).c_str()) != 0)
      continue;  // a link the fonts can do without
  if (mount(nullptr, root.c_str(), nullptr,
            MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
            nullptr) != 0)
    return false;
  path_ = root;
  return true;
}

bool New_Root::enter() {
  return !path_.empty() && chroot(path_.c_str()) == 0 && chdir("/") == 0;
}

}  // namespace vantrel
