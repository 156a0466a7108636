//
// Starting, watching and ending the render helper's process.
//

#include "process.H"

#include "protocol.H"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

extern char **environ;

namespace vantrel {

namespace {

// waitid()'s P_PIDFD, which glibc 2.36 does not name.
constexpr idtype_t id_pidfd = static_cast<idtype_t>(3);

// Process descriptors by system call: glibc 2.36's <sys/pidfd.h> declares
// its wrappers without C linkage.
int open_pidfd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}
void kill_by_pidfd(int pidfd) {
  syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

// Milliseconds left until deadline, rounded up, so that the deadline has
// passed when a poll() for that long times out; 0 or less when none are.
int ms_until(Helper_Process::Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Helper_Process::Clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(left.count()) + 1;
}

}  // namespace

std::vector<std::string> helper_environment(const char *const *env) {
  // What fontconfig (its configuration, fonts and cache, found through
  // HOME and the XDG folders), gdk-pixbuf (its loaders), the dynamic
  // linker, and the locale (text shaping, systemLanguage) read.
  static const char *const kept[] = {
      "HOME",
      "XDG_CACHE_HOME",
      "XDG_CONFIG_HOME",
      "XDG_CONFIG_DIRS",
      "XDG_DATA_HOME",
      "XDG_DATA_DIRS",
      "FONTCONFIG_FILE",
      "FONTCONFIG_PATH",
      "FONTCONFIG_SYSROOT",
      "GDK_PIXBUF_MODULE_FILE",
      "GDK_PIXBUF_MODULEDIR",
      "LD_LIBRARY_PATH",
      "LANG",
      "LANGUAGE",
  };
  std::vector<std::string> out;
  for (; env && *env; ++env) {
    const std::string_view entry(*env);
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = entry.substr(0, eq);
    bool keep = name.substr(0, 3) == "LC_";
    for (const char *k : kept) keep = keep || name == k;
    if (keep) out.emplace_back(entry);
  }
  return out;
}

std::unique_ptr<Helper_Process>
Helper_Process::spawn(const std::string &path,
                      const std::vector<std::string> &args) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
    return nullptr;
  Fd mine(sv[0]), theirs(sv[1]);
  // The library's end never blocks: every send and receive has a deadline
  // (the helper's end, a file description of its own, stays blocking).
  if (fcntl(mine.get(), F_SETFL, fcntl(mine.get(), F_GETFL) | O_NONBLOCK) != 0)
    return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return nullptr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return nullptr;
  }
  // The socket first, in case it got a standard descriptor's number. The
  // helper's output goes nowhere: nothing it says may reach the user.
  const int helper_fd = helper_protocol::helper_fd;
  posix_spawn_file_actions_adddup2(&actions, theirs.get(), helper_fd);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, helper_fd + 1);
  // Default signal handling and no blocked signals, whatever the program
  // set up; a session of its own, so that a terminal's Ctrl-C meant for
  // the program does not end the helper.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF |
                                      POSIX_SPAWN_SETSID);
  std::vector<std::string> strings(1, path);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &s : strings) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  // Only what the helper needs of the program's environment.
  std::vector<std::string> env_strings = helper_environment(environ);
  std::vector<char *> envp;
  for (std::string &s : env_strings) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  pid_t child = 0;
  const int rc = posix_spawn(&child, path.c_str(), &actions, &attr, argv.data(),
                             envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return nullptr;
  // Without process descriptors (Linux before 5.3, or valgrind) the
  // process is known by its id alone.
  return std::unique_ptr<Helper_Process>(
      new Helper_Process(child, Fd(open_pidfd(child)), std::move(mine)));
}

std::unique_ptr<Helper_Process> Helper_Process::attach(Fd socket) {
  std::unique_ptr<Helper_Process> process(
      new Helper_Process(0, Fd(), std::move(socket)));
  process->attached_ = true;
  return process;
}

Helper_Process::~Helper_Process() { end(); }

Helper_Process::Event Helper_Process::wait(Clock::time_point deadline) const {
  for (;;) {
    const int ms = ms_until(deadline);
    if (ms <= 0) return Event::timed_out;
    pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {pidfd_.get(), POLLIN, 0}};
    const int r = poll(fds, 2, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Event::timed_out;
    if (r == 0) continue;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return Event::readable;
    if (fds[1].revents) return Event::ended;
  }
}

bool Helper_Process::ended() const {
  if (attached_) return false;  // seen when its socket closes
  if (pidfd_.valid()) {
    pollfd fd = {pidfd_.get(), POLLIN, 0};
    return poll(&fd, 1, 0) != 0;
  }
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  // ECHILD: something else reaped it.
  return waitid(P_PID, static_cast<id_t>(pid_), &info,
                WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

bool Helper_Process::stopped() const {
  if (attached_ || pid_ == 0) return false;
  // The state in /proc/PID/stat follows the name, which ends at the last
  // ')'. The id is the helper's until it is reaped.
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid_));
  Fd fd(open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  char buf[512];
  const ssize_t n = read(fd.get(), buf, sizeof buf - 1);
  if (n <= 0) return false;
  const std::string_view stat(buf, static_cast<size_t>(n));
  const size_t paren = stat.rfind(')');
  return paren != std::string_view::npos && paren + 2 < stat.size() &&
         stat[paren + 2] == 'T';
}

Helper_Process::End Helper_Process::reap(Clock::time_point deadline) {
  if (attached_) return End::died;
  while (!ended()) {
    const int ms = ms_until(deadline);
    if (ms <= 0) {
      kill_();
      reap_now_();
      return End::died;
    }
    if (pidfd_.valid()) {
      pollfd fd = {pidfd_.get(), POLLIN, 0};
      poll(&fd, 1, ms);
    } else {
      const timespec pause = {0, 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  // No SIGKILL is sent here before the process has ended: one that ended
  // it came from outside.
  return reap_now_();
}

// Waits for the process to end and reaps it. Its end reads as died when
// the program lets the system reap its children (SIGCHLD ignored) or
// something else reaped it.
Helper_Process::End Helper_Process::reap_now_() {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  const idtype_t type = pidfd_.valid() ? id_pidfd : P_PID;
  const id_t id = static_cast<id_t>(pidfd_.valid() ? pidfd_.get() : pid_);
  while (waitid(type, id, &info, WEXITED) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return info.si_code == CLD_KILLED && info.si_status == SIGKILL ? End::killed
                                                                 : End::died;
}

// Sends SIGKILL, never to a process that reused the id where the kernel
// has process descriptors (without them, the id is the helper's until it
// is reaped, unless the program reaps children it did not start).
void Helper_Process::kill_() {
  if (pidfd_.valid())
    kill_by_pidfd(pidfd_.get());
  else
    ::kill(pid_, SIGKILL);
}

void Helper_Process::disown() {
  pidfd_.reset();
  socket_.reset();
  pid_ = 0;
}

void Helper_Process::end() {
  if (attached_) socket_.reset();
  if (pid_ == 0) return;
  if (!reaped_) {
    kill_();
    reap_now_();
  }
  pidfd_.reset();
  socket_.reset();
  pid_ = 0;
}

}  // namespace vantrel
