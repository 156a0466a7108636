//
// vantrel-render: the seccomp filter.
//

#include "seccomp_filter.H"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>

namespace vantrel {

namespace {

// System calls allowed whatever their arguments.
const char *const allowed[] = {
    // memory (mmap is checked below)
    "brk", "munmap", "mremap", "mprotect", "madvise", "mincore",
    // reading files (opening is checked below), and the descriptors held
    "read", "readv", "pread64", "preadv", "preadv2", "write", "writev", "close",
    "close_range", "fstat", "fstatfs", "newfstatat", "stat", "lstat", "statfs",
    "statx", "lseek", "getdents", "getdents64", "readlink", "readlinkat",
    "access", "faccessat", "faccessat2", "dup", "dup2", "dup3", "fadvise64",
    // the socket to the library and in-process wake-ups
    "recvmsg", "sendmsg", "recvfrom", "sendto", "poll", "ppoll", "select",
    "pselect6", "epoll_create1", "epoll_ctl", "epoll_wait", "epoll_pwait",
    "eventfd2", "pipe2",
    // threads
    "futex", "set_robust_list", "get_robust_list", "rseq", "set_tid_address",
    "sched_yield", "sched_getaffinity", "sched_getparam", "sched_getscheduler",
    "membarrier",
    // the process itself
    "getpid", "gettid", "getppid", "getuid", "geteuid", "getgid", "getegid",
    "getresuid", "getresgid", "uname", "sysinfo", "getcwd", "getrandom",
    "getrlimit", "getrusage", "clock_gettime", "clock_getres",
    "clock_nanosleep", "nanosleep", "gettimeofday", "time", "rt_sigaction",
    "rt_sigprocmask", "rt_sigreturn", "sigaltstack", "restart_syscall", "exit",
    "exit_group"};

// The fcntl commands glibc, GLib and fontconfig use on descriptors they
// hold; F_SETFL is checked below.
const int fcntl_commands[] = {F_GETFD, F_SETFD, F_GETFL, F_DUPFD,
                              F_DUPFD_CLOEXEC};

// Open flags that write, create or truncate. O_TMPFILE includes
// O_DIRECTORY, which opendir() sets: only its own bit counts.
constexpr scmp_datum_t writing_flags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC |
                                       O_APPEND | (__O_TMPFILE & ~O_DIRECTORY);

// The namespace flags clone() takes (CLONE_NEWTIME only clone3 does).
constexpr scmp_datum_t namespace_flags =
    CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC |
    CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;

// Argument arg equals value.
scmp_arg_cmp equal(unsigned arg, scmp_datum_t value) {
  return scmp_arg_cmp{arg, SCMP_CMP_EQ, value, 0};
}
// Argument arg, masked with mask, equals value.
scmp_arg_cmp masked(unsigned arg, scmp_datum_t mask, scmp_datum_t value) {
  return scmp_arg_cmp{arg, SCMP_CMP_MASKED_EQ, mask, value};
}

bool add(scmp_filter_ctx ctx, uint32_t action, const char *name,
         std::initializer_list<scmp_arg_cmp> args = {}) {
  const int nr = seccomp_syscall_resolve_name(name);
  if (nr == __NR_SCMP_ERROR) return true;  // not on this architecture
  return seccomp_rule_add_array(ctx, action, nr,
                                static_cast<unsigned>(args.size()),
                                args.begin()) == 0;
}

// Signals to itself only, and only those that end it or that glibc uses
// between its threads (abort() raises SIGABRT): never one that stops it, nor
// SIGKILL, which the library reads as a kill from outside.
bool self_signals(scmp_filter_ctx ctx, scmp_datum_t pid) {
  const int signals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                         SIGTRAP, SIGSYS,  32,     33};  // 32, 33: glibc's
  bool ok = true;
  for (int sig : signals) {
    const scmp_datum_t s = static_cast<scmp_datum_t>(sig);
    ok = ok &&
         add(ctx, SCMP_ACT_ALLOW, "tgkill", {equal(0, pid), equal(2, s)}) &&
         add(ctx, SCMP_ACT_ALLOW, "kill", {equal(0, pid), equal(1, s)});
  }
  return ok;
}

}  // namespace

bool apply_seccomp() {
  // Whatever is not allowed ends the whole process, as does a call of
  // another architecture (x32 calls among them): a thread killed alone
  // would leave the rest of the helper alive and serving no one.
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (!ctx) return false;
  bool ok = seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1) == 0 &&
            seccomp_attr_set(ctx, SCMP_FLTATR_ACT_BADARCH,
                             SCMP_ACT_KILL_PROCESS) == 0;
  for (const char *name : allowed) ok = ok && add(ctx, SCMP_ACT_ALLOW, name);
  for (int command : fcntl_commands)
    ok = ok && add(ctx, SCMP_ACT_ALLOW, "fcntl",
                   {equal(1, static_cast<scmp_datum_t>(command))});

  const scmp_datum_t pid = static_cast<scmp_datum_t>(getpid());
  // MAP_SHARED_VALIDATE and MAP_DROPPABLE are mapping types of their own,
  // which <sys/mman.h> may not name: MAP_TYPE covers them all.
  constexpr scmp_datum_t map_type = 0x0f;
  ok =
      ok &&
      // Status flags, but not O_ASYNC (signals from a descriptor).
      add(ctx, SCMP_ACT_ALLOW, "fcntl",
          {equal(1, F_SETFL), masked(2, O_ASYNC, 0)}) &&
      // Mappings of files (the library's shared blocks among them), and
      // private anonymous memory, which RLIMIT_DATA counts.
      add(ctx, SCMP_ACT_ALLOW, "mmap", {masked(3, MAP_ANONYMOUS, 0)}) &&
      add(ctx, SCMP_ACT_ALLOW, "mmap",
          {masked(3, MAP_ANONYMOUS | map_type, MAP_ANONYMOUS | MAP_PRIVATE)}) &&
      // Files open for reading only.
      add(ctx, SCMP_ACT_ALLOW, "openat", {masked(2, writing_flags, 0)}) &&
      add(ctx, SCMP_ACT_ALLOW, "open", {masked(1, writing_flags, 0)}) &&
      // glibc falls back from openat2 and clone3, whose flags a filter
      // cannot see, to openat and clone.
      add(ctx, SCMP_ACT_ERRNO(ENOSYS), "openat2") &&
      add(ctx, SCMP_ACT_ERRNO(ENOSYS), "clone3") &&
      // Threads, not processes, and in no namespace of their own.
      add(ctx, SCMP_ACT_ALLOW, "clone",
          {masked(0, CLONE_THREAD | namespace_flags, CLONE_THREAD)}) &&
      self_signals(ctx, pid) &&
      // Reading its own limits, not setting them, nor reading another's.
      add(ctx, SCMP_ACT_ALLOW, "prlimit64", {equal(0, 0), equal(2, 0)}) &&
      add(ctx, SCMP_ACT_ALLOW, "prlimit64", {equal(0, pid), equal(2, 0)}) &&
      // Naming threads.
      add(ctx, SCMP_ACT_ALLOW, "prctl", {equal(0, PR_SET_NAME)}) &&
      add(ctx, SCMP_ACT_ALLOW, "prctl", {equal(0, PR_GET_NAME)});
  ok = ok && seccomp_load(ctx) == 0;
  seccomp_release(ctx);
  return ok;
}

}  // namespace vantrel
