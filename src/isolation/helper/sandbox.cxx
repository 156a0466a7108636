//
// vantrel-render: Landlock and seccomp.
//

#include "sandbox.H"

#include <dirent.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace vantrel {

bool limit_memory(size_t bytes) {
  const rlimit limit = {bytes, bytes};
  return setrlimit(RLIMIT_DATA, &limit) == 0;
}

namespace {

// --- Landlock ----------------------------------------------------------------
// Debian 12's kernel headers stop at ABI 2: later rights are named here.

constexpr uint64_t fs_truncate = 1ULL << 14;   // ABI 3
constexpr uint64_t fs_ioctl_dev = 1ULL << 15;  // ABI 5
constexpr uint64_t net_bind_tcp = 1ULL << 0;   // ABI 4
constexpr uint64_t net_connect_tcp = 1ULL << 1;
constexpr uint64_t scope_abstract_unix = 1ULL << 0;  // ABI 6
constexpr uint64_t scope_signal = 1ULL << 1;

// struct landlock_ruleset_attr as of ABI 6; older kernels take a prefix.
struct Ruleset_Attr {
  uint64_t handled_access_fs;
  uint64_t handled_access_net;
  uint64_t scoped;
};

constexpr uint64_t read_rights =
    LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

// Every file right the kernel knows at this ABI.
uint64_t fs_rights(int abi) {
  uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // ABI 1
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= fs_truncate;
  if (abi >= 5) rights |= fs_ioctl_dev;
  return rights;
}

// The files and directories fonts are read from: fontconfig's font,
// cache and configuration directories and its configuration files.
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

// Whether the rules apply (false on a kernel without Landlock).
bool apply_landlock() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0,
                           LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return false;

  Ruleset_Attr attr = {fs_rights(static_cast<int>(abi)), 0, 0};
  size_t size = sizeof attr.handled_access_fs;
  if (abi >= 4) {
    attr.handled_access_net = net_bind_tcp | net_connect_tcp;
    size += sizeof attr.handled_access_net;
  }
  if (abi >= 6) {
    attr.scoped = scope_abstract_unix | scope_signal;
    size += sizeof attr.scoped;
  }
  const int ruleset =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
  if (ruleset < 0) return false;

  for (const std::string &path : font_paths()) {
    // O_PATH follows symbolic links: the rule is on the file itself.
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    landlock_path_beneath_attr rule;
    rule.parent_fd = fd;
    rule.allowed_access = 0;
    if (fstat(fd, &st) == 0)
      rule.allowed_access =
          S_ISDIR(st.st_mode) ? read_rights : LANDLOCK_ACCESS_FS_READ_FILE;
    if (rule.allowed_access)
      syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule,
              0);
    close(fd);
  }
  const bool enforced = syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  close(ruleset);
  return enforced;
}

// --- seccomp
// -------------------------------------------------------------------

// System calls allowed whatever their arguments.
const char *const allowed[] = {
    // memory
    "brk", "mmap", "munmap", "mremap", "mprotect", "madvise", "mincore",
    // reading files (opening is checked below), and the descriptors held
    "read", "readv", "pread64", "preadv", "preadv2", "write", "writev", "close",
    "close_range", "fstat", "fstatfs", "newfstatat", "stat", "lstat", "statfs",
    "statx", "lseek", "getdents", "getdents64", "readlink", "readlinkat",
    "access", "faccessat", "faccessat2", "fcntl", "dup", "dup2", "dup3",
    "fadvise64",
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

// Open flags that write, create or truncate.
constexpr scmp_datum_t writing_flags =
    O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | __O_TMPFILE;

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

bool apply_seccomp() {
  // Whatever is not allowed fails with EPERM.
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (!ctx) return false;
  bool ok = seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
  for (const char *name : allowed) ok = ok && add(ctx, SCMP_ACT_ALLOW, name);

  const scmp_datum_t pid = static_cast<scmp_datum_t>(getpid());
  ok = ok &&
       // Files open for reading only.
       add(ctx, SCMP_ACT_ALLOW, "openat", {masked(2, writing_flags, 0)}) &&
       add(ctx, SCMP_ACT_ALLOW, "open", {masked(1, writing_flags, 0)}) &&
       // glibc falls back from openat2 and clone3, whose flags a filter
       // cannot see, to openat and clone.
       add(ctx, SCMP_ACT_ERRNO(ENOSYS), "openat2") &&
       add(ctx, SCMP_ACT_ERRNO(ENOSYS), "clone3") &&
       // Threads, not processes.
       add(ctx, SCMP_ACT_ALLOW, "clone",
           {masked(0, CLONE_THREAD, CLONE_THREAD)}) &&
       // Signals to itself only (abort() raises SIGABRT).
       add(ctx, SCMP_ACT_ALLOW, "tgkill", {equal(0, pid)}) &&
       add(ctx, SCMP_ACT_ALLOW, "kill", {equal(0, pid)}) &&
       // Reading limits, not setting them.
       add(ctx, SCMP_ACT_ALLOW, "prlimit64", {equal(2, 0)}) &&
       // Naming threads.
       add(ctx, SCMP_ACT_ALLOW, "prctl", {equal(0, PR_SET_NAME)}) &&
       add(ctx, SCMP_ACT_ALLOW, "prctl", {equal(0, PR_GET_NAME)});
  ok = ok && seccomp_load(ctx) == 0;
  seccomp_release(ctx);
  return ok;
}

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

// Landlock confines the calling thread and the threads it starts later,
// not those already running: waits (up to 2 s) for the short-lived threads
// pango starts to set up fontconfig to end. Without /proc it cannot tell,
// and goes ahead.
bool wait_single_threaded() {
  for (int i = 0; i < 2000; ++i) {
    if (thread_count() <= 1) return true;
    const timespec pause = {0, 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

}  // namespace

bool enter_sandbox() {
  if (!wait_single_threaded()) return false;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  apply_landlock();  // where the kernel has it
  return apply_seccomp();
}

}  // namespace vantrel
