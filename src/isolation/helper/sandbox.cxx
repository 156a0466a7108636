//
// vantrel-render: the sandbox's steps.
//

#include "sandbox.H"

#include "font_paths.H"
#include "landlock.H"
#include "seccomp_filter.H"

#include "isolation/protocol.H"

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

namespace vantrel {

bool tie_to_program() {
  // The program made the socket pair, then started the helper: its pid
  // is the parent's, unless the parent has gone and the helper was
  // handed to another.
  ucred peer;
  socklen_t len = sizeof peer;
  if (getsockopt(helper_protocol::helper_fd, SOL_SOCKET, SO_PEERCRED, &peer,
                 &len) != 0)
    return false;
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) return false;
  return getppid() == peer.pid;
}

bool limit_memory(size_t bytes) {
  const rlimit limit = {bytes, bytes};
  return setrlimit(RLIMIT_DATA, &limit) == 0;
}

namespace {

// Threads of this process, from /proc/self/task; 0 when unknown.
int thread_count() {
  DIR *dir = opendir("/proc/self/task");
  if (!dir) return 0;
  int n = 0;
  while (dirent *e = readdir(dir))
    if (e->d_name[0] != '.') ++n;
  closedir(dir);
  return n;
}

// Whether the kernel's version is at least major.minor.
bool kernel_at_least(int major, int minor) {
  utsname name;
  int have_major = 0, have_minor = 0;
  return uname(&name) == 0 &&
         std::sscanf(name.release, "%d.%d", &have_major, &have_minor) == 2 &&
         (have_major > major || (have_major == major && have_minor >= minor));
}

// In a user namespace of its own, RLIMIT_NPROC counts the helper's own
// threads alone, as the kernel counts tasks per user and namespace from
// Linux 5.14 (before, it counted all the user's: no limit is set there).
// Far more than librsvg's pool (a thread per processor), pango's and
// GLib's threads need. The kernel does not apply it to root.
bool limit_threads() {
  if (!kernel_at_least(5, 14)) return true;
  cpu_set_t cpus;
  const int processors =
      sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  const rlim_t most = 128 + 4 * static_cast<rlim_t>(processors);
  const rlimit limit = {most, most};
  return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

}  // namespace

bool Sandbox::open(const Sandbox_Layers &layers) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  const std::vector<std::string> fonts = font_paths();
  // unshare() refuses a process with several threads by itself.
  rooted_ = layers.new_root && root_.build(fonts) && limit_threads();
  // Landlock confines the calling thread and those it starts later: it
  // holds for the whole process only if no other thread runs yet.
  const bool landlocked = layers.landlock && thread_count() <= 1 &&
                          landlock_restrict(fonts, layers.landlock_abi);
  return rooted_ || landlocked;
}

bool Sandbox::close() {
  // Without a new root the working directory is the program's, which
  // Landlock keeps closed anyway.
  if (rooted_ ? !root_.enter() : chdir("/") != 0) return false;
  return apply_seccomp();
}

}  // namespace vantrel
