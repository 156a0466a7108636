//
// Test support: a watchdog against hangs, and the process's resident
// memory.
//

#ifndef vantrel_test_support_process_H
#define vantrel_test_support_process_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

namespace vt {

/// Kills the test process (SIGALRM) if it is still alive after the given
/// number of seconds, so that a hang is a failure rather than a stuck run.
class Watchdog {
public:
  explicit Watchdog(unsigned seconds) { alarm(seconds); }
  ~Watchdog() { alarm(0); }
};

/// A size in bytes from /proc/self/status (Linux): "VmRSS:" for the
/// resident memory now, "VmHWM:" for its peak since reset_peak_rss().
inline size_t proc_status_bytes(const char *field) {
  std::ifstream status("/proc/self/status");
  const std::string key(field);
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0)
      return std::stoull(line.substr(key.size())) * 1024;
  return 0;
}

/// Starts measuring the peak resident memory afresh.
inline void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

/// Whether \p work ends a child process by a signal (an abort, a crash)
/// within \p seconds. The child is forked from the test and runs nothing
/// else; a child still running then is killed and counts as not dying.
inline bool dies_in_child(const std::function<void()> &work, unsigned seconds) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Nothing unwinds out of the child into the test framework, which would
    // report the test as failed from there.
    [&]() noexcept { work(); }();
    _exit(0);
  }
  int status = 0;
  for (unsigned ms = 0; ms < seconds * 1000; ms += 10) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status);
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

}  // namespace vt

#endif
