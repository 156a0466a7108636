//
// The render helper's process: starting it, waiting on it, killing and
// reaping it. Internal to the library.
//

#ifndef vantrel_isolation_process_H
#define vantrel_isolation_process_H

#include "fd.H"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

/// The entries of the environment env (NAME=value strings, ending with a
/// null) that the helper is started with: those that fontconfig,
/// gdk-pixbuf, the dynamic linker and the locale read, and nothing else.
std::vector<std::string> helper_environment(const char *const *env);

/// A helper process started with posix_spawn and the library's end of a
/// socket pair to it. Where the kernel has process descriptors (pidfd,
/// Linux 5.3 and later, not under valgrind) the process is watched and
/// killed through one, so that a signal never reaches a process that
/// reused its id. Destroying it kills the process if it still runs, and
/// reaps it; it never waits on any other child.
class Helper_Process {
public:
  using Clock = std::chrono::steady_clock;

  /// What wait() saw first.
  enum class Event {
    readable,  // the socket has a packet, or was closed
    ended,     // the process ended
    timed_out  // the deadline passed (or waiting failed)
  };
  /// How a process that ended was ended.
  enum class End {
    killed,  // by SIGKILL, sent from outside
    died     // any other way, or killed here at the deadline of reap()
  };

  /// Starts the program at path with the given arguments (argv[1] on),
  /// its end of a new socket pair as descriptor helper_protocol::helper_fd,
  /// standard input and output on /dev/null, default signal handling, a
  /// session of its own, and only helper_environment() of this process's
  /// environment. Null when it cannot be started.
  static std::unique_ptr<Helper_Process>
  spawn(const std::string &path, const std::vector<std::string> &args);
  /// A helper that the caller runs itself (on a thread, as the fuzz target
  /// does) at the other end of socket, which must be non-blocking: there is
  /// no process to wait on, kill or reap; pid() is 0, and it has died once
  /// its socket closes.
  static std::unique_ptr<Helper_Process> attach(Fd socket);
  ~Helper_Process();

  /// Process id; 0 once disowned or ended.
  pid_t pid() const { return pid_; }
  /// The library's end of the socket pair, non-blocking.
  int socket() const { return socket_.get(); }

  /// Waits until the socket is readable, the process ends or the deadline
  /// passes. A packet sent just before the process ended comes first.
  Event wait(Clock::time_point deadline) const;
  /// Whether the process has ended (it may not be reaped yet).
  bool ended() const;
  /// Whether the process is stopped (by SIGSTOP or another stop signal).
  bool stopped() const;
  /// Reaps the process, which has ended or is ending; one still running
  /// at the deadline (it closed its socket, yet lives on) is killed.
  End reap(Clock::time_point deadline);
  /// Forgets the process, leaving it alone: in a child made by fork(), it
  /// is the parent's.
  void disown();
  /// Kills the process if it still runs and reaps it.
  void end();

private:
  pid_t pid_;
  Fd pidfd_;
  Fd socket_;
  bool reaped_ = false;
  bool attached_ = false;

  Helper_Process(pid_t pid, Fd pidfd, Fd socket)
      : pid_(pid), pidfd_(std::move(pidfd)), socket_(std::move(socket)) {}
  Helper_Process(const Helper_Process &) = delete;
  Helper_Process &operator=(const Helper_Process &) = delete;

  void kill_();
  End reap_now_();
};

}  // namespace vantrel

#endif
