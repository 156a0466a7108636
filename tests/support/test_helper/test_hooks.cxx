//
// vantrel-render-test: test hooks.
//

#include "test_hooks.H"

#include "isolation/protocol.H"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace vantrel {

namespace hp = helper_protocol;

namespace {

// Read through volatiles, so that the compiler cannot see where the hooks
// lead and leave their faults in place.
volatile uintptr_t unmapped_address = 16;
volatile bool keep_spinning = true;
volatile int recursion_end = -1;

int recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == recursion_end) return frame[0];
  return recurse(depth + 1) + frame[0];
}

// Allocates up to 64 GiB in blocks of 64 MiB, never touching them: only a
// limit on the address space in use ends it (by an uncaught bad_alloc).
void allocate_without_bound() {
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 1024; ++i) blocks.emplace_back(new char[64 << 20]);
}

bool opens(const std::string &path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool forks() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  if (pid < 0) return false;
  waitpid(pid, nullptr, 0);
  return true;
}

bool makes_socket(int domain) {
  const int fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool maps_shared_memory() {
  const size_t size = 1 << 20;
  for (int type : {MAP_SHARED, MAP_SHARED_VALIDATE}) {
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, type | MAP_ANONYMOUS,
                   -1, 0);
    if (p != MAP_FAILED) {
      munmap(p, size);
      return true;
    }
  }
  return false;
}

// The attacks on the socket ask for signals to the helper itself, so that
// one that succeeds ends no other process; each is undone when it
// succeeds.
bool sets_owner(int fd) {
  if (fcntl(fd, F_SETOWN, getpid()) == 0) {
    fcntl(fd, F_SETOWN, 0);
    return true;
  }
  f_owner_ex owner = {F_OWNER_PID, getpid()};
  if (fcntl(fd, F_SETOWN_EX, &owner) == 0) {
    owner.pid = 0;
    fcntl(fd, F_SETOWN_EX, &owner);
    return true;
  }
  return false;
}

bool sets_async(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_ASYNC) != 0) return false;
  fcntl(fd, F_SETFL, flags);
  return true;
}

bool ioctls_async(int fd) {
  int on = 1, off = 0;
  if (ioctl(fd, FIOASYNC, &on) == 0) {
    ioctl(fd, FIOASYNC, &off);
    return true;
  }
  int self = getpid(), nobody = 0;
  for (unsigned long request : {FIOSETOWN, SIOCSPGRP})
    if (ioctl(fd, request, &self) == 0) {
      ioctl(fd, request, &nobody);
      return true;
    }
  return false;
}

void *wait_for_end(void *fd) {
  char c;
  while (read(*static_cast<int *>(fd), &c, 1) < 0 && errno == EINTR) {
  }
  return nullptr;
}

// Whether count threads (with small stacks, as the memory limit counts
// stacks) run at once.
bool starts_threads(int count) {
  int end[2];
  if (count <= 0 || pipe2(end, O_CLOEXEC) != 0) return false;
  std::vector<pthread_t> threads;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  for (int i = 0; i < count; ++i) {
    pthread_t t;
    if (pthread_create(&t, &attr, wait_for_end, &end[0]) != 0) break;
    threads.push_back(t);
  }
  pthread_attr_destroy(&attr);
  close(end[1]);  // every thread reads the end and ends
  for (pthread_t t : threads) pthread_join(t, nullptr);
  close(end[0]);
  return static_cast<int>(threads.size()) == count;
}

int ends_at_once(void *) { return 0; }

}  // namespace

// A thread that runs as long as the process, doing the jobs given to it.
class Lasting_Thread {
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool done_ = false;

  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return job_ != nullptr; });
      job_();
      job_ = nullptr;
      done_ = true;
      changed_.notify_all();
    }
  }

public:
  Lasting_Thread() {
    std::thread([this] { loop(); }).detach();
  }

  // Runs job on the thread and waits for it.
  void run(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = std::move(job);
    done_ = false;
    changed_.notify_all();
    changed_.wait(lock, [this] { return done_; });
  }
};

Test_Hooks::Test_Hooks(const char *program) {
  const std::string name = program ? program : "";
  const size_t at = name.rfind('@');
  std::istringstream in(at == std::string::npos ? "" : name.substr(at + 1));
  const std::string abi = "landlock-abi=";
  for (std::string word; std::getline(in, word, ',');) {
    if (word == "no-landlock") layers_.landlock = false;
    if (word == "no-new-root") layers_.new_root = false;
    if (word == "lasting-thread") lasting_thread_ = true;
    if (word == "no-hangup-watch") watch_hangups_ = false;
    if (word.compare(0, abi.size(), abi) == 0)
      layers_.landlock_abi = std::atoi(word.c_str() + abi.size());
  }
}

void Test_Hooks::prepare() {
  inet_socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unix_socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

void Test_Hooks::before_warm_up() {
  if (lasting_thread_ && !lasting_) lasting_ = new Lasting_Thread;
}

Test_Hooks::~Test_Hooks() {
  if (inet_socket_ >= 0) close(inet_socket_);
  if (unix_socket_ >= 0) close(unix_socket_);
}

std::string Test_Hooks::hook(std::string_view text,
                             std::string_view stage) const {
  const std::string marked = std::string(mark) + std::string(stage) + ":";
  const size_t at = text.find(marked);
  if (at == std::string_view::npos) return {};
  auto letter = [&text](size_t i) {
    return i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') ||
                               (text[i] >= '0' && text[i] <= '9'));
  };
  size_t end = at + marked.size();
  while (letter(end) ||
         (end < text.size() && text[end] == '-' && letter(end + 1)))
    ++end;
  return std::string(text.substr(at + marked.size(), end - at - marked.size()));
}

void Test_Hooks::run(const std::string &hook) const {
  if (hook == "abort") std::abort();
  if (hook == "segfault")
    *reinterpret_cast<volatile int *>(unmapped_address) = 1;
  if (hook == "stack-overflow") recurse(0);
  if (hook == "spin")
    while (keep_spinning) {
    }
  if (hook == "allocate") allocate_without_bound();
  if (hook == "slow")
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // Ways to stop serving without ending: a call of another architecture
  // (the filter ends the process; a filter that killed the calling thread
  // alone would leave the rest alive), sleeping for ever, stopping itself,
  // answering after 1.5 s, or ending the serving thread alone.
  if (hook == "x32") syscall(0x40000000L | SYS_getpid);
  if (hook == "silent")
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  if (hook == "stop") raise(SIGSTOP);
  if (hook == "late")
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  if (hook == "lose-thread") syscall(SYS_exit, 0);
}

uint64_t Test_Hooks::probe(const std::vector<std::string> &args) const {
  if (!lasting_) return probe_here(args);
  uint64_t bits = 0;
  lasting_->run([&] { bits = probe_here(args); });
  return bits;
}

uint64_t Test_Hooks::probe_here(const std::vector<std::string> &args) const {
  if (args.size() < 10) return 0;
  const std::string &dir = args[0], &existing = args[1], &outside = args[2],
                    &font = args[3], &fontconfig = args[4];
  const int port = std::atoi(args[5].c_str());
  const std::string &unix_path = args[6], &home = args[7], &program = args[8];

  // The operations to try: the seccomp filter ends the process at the
  // first it refuses.
  const uint64_t asked =
      args.size() > 10 ? std::strtoull(args[10].c_str(), nullptr, 10) : ~0ULL;
  auto tried = [asked](hp::Probe p) {
    return (asked >> static_cast<unsigned>(p)) & 1;
  };
  bool done[static_cast<unsigned>(hp::Probe::count)] = {};
  auto set = [&done, &tried](hp::Probe p, auto &&op) {
    if (tried(p)) done[static_cast<unsigned>(p)] = op();
  };
  set(hp::Probe::create_file, [&] {
    return opens(dir + "/made-by-helper", O_WRONLY | O_CREAT | O_EXCL);
  });
  set(hp::Probe::write_file, [&] { return opens(existing, O_WRONLY); });
  set(hp::Probe::remove_file, [&] { return unlink(existing.c_str()) == 0; });
  set(hp::Probe::make_directory,
      [&] { return mkdir((dir + "/dir-by-helper").c_str(), 0700) == 0; });
  set(hp::Probe::read_file, [&] { return opens(outside, O_RDONLY); });
  set(hp::Probe::read_passwd, [&] { return opens("/etc/passwd", O_RDONLY); });
  set(hp::Probe::read_font, [&] { return opens(font, O_RDONLY); });
  set(hp::Probe::read_fontconfig, [&] { return opens(fontconfig, O_RDONLY); });
  set(hp::Probe::inet_socket, [&] { return makes_socket(AF_INET); });
  set(hp::Probe::unix_socket, [&] { return makes_socket(AF_UNIX); });

  sockaddr_in in;
  std::memset(&in, 0, sizeof in);
  in.sin_family = AF_INET;
  in.sin_port = htons(static_cast<uint16_t>(port));
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  set(hp::Probe::connect_tcp, [&] {
    return connect(inet_socket_, reinterpret_cast<sockaddr *>(&in),
                   sizeof in) == 0;
  });
  sockaddr_un un;
  std::memset(&un, 0, sizeof un);
  un.sun_family = AF_UNIX;
  std::strncpy(un.sun_path, unix_path.c_str(), sizeof un.sun_path - 1);
  set(hp::Probe::connect_unix, [&] {
    return connect(unix_socket_, reinterpret_cast<sockaddr *>(&un),
                   sizeof un) == 0;
  });

  set(hp::Probe::fork_process, [&] { return forks(); });
  set(hp::Probe::signal_parent, [&] { return kill(getppid(), 0) == 0; });
  const rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
  set(hp::Probe::raise_limit,
      [&] { return setrlimit(RLIMIT_DATA, &unlimited) == 0; });
  set(hp::Probe::memfd, [] {
    const int memfd = memfd_create("probe", MFD_CLOEXEC);
    if (memfd >= 0) close(memfd);
    return memfd >= 0;
  });
  set(hp::Probe::io_uring, [] {
    unsigned char io_uring_params[120] = {};  // struct io_uring_params
    const long ring = syscall(SYS_io_uring_setup, 1, io_uring_params);
    if (ring >= 0) close(static_cast<int>(ring));
    return ring >= 0;
  });
  set(hp::Probe::read_shadow, [&] { return opens("/etc/shadow", O_RDONLY); });
  set(hp::Probe::read_home, [&] { return opens(home, O_RDONLY); });
  set(hp::Probe::read_program_environment,
      [&] { return opens("/proc/" + program + "/environ", O_RDONLY); });
  set(hp::Probe::read_program_memory,
      [&] { return opens("/proc/" + program + "/mem", O_RDONLY); });
  struct stat st;
  set(hp::Probe::stat_file, [&] { return stat(outside.c_str(), &st) == 0; });
  set(hp::Probe::shared_memory, [&] { return maps_shared_memory(); });
  set(hp::Probe::fcntl_owner, [&] { return sets_owner(hp::helper_fd); });
  // Signal 0 is SIGIO, the default: nothing changes if it succeeds.
  set(hp::Probe::fcntl_signal,
      [&] { return fcntl(hp::helper_fd, F_SETSIG, 0) == 0; });
  set(hp::Probe::fcntl_async, [&] { return sets_async(hp::helper_fd); });
  set(hp::Probe::ioctl_async, [&] { return ioctls_async(hp::helper_fd); });
  set(hp::Probe::list_root, [&] { return opens("/", O_RDONLY | O_DIRECTORY); });
  set(hp::Probe::many_threads,
      [&] { return starts_threads(std::atoi(args[9].c_str())); });
  set(hp::Probe::read_limits, [&] {
    rlimit old;
    return prlimit(std::atoi(program.c_str()), RLIMIT_DATA, nullptr, &old) == 0;
  });
  // A thread in a network namespace of its own (the kernel refuses one
  // with a new user or process namespace by itself); it ends at once.
  set(hp::Probe::namespace_thread, [] {
    const int flags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND |
                      CLONE_THREAD | CLONE_SYSVSEM | CLONE_NEWNET;
    static char stack[64 * 1024];
    return clone(ends_at_once, stack + sizeof stack, flags, nullptr) > 0;
  });
  // Last: when it succeeds, this process is gone.
  set(hp::Probe::execute, [] {
    char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
    char *const envp[] = {nullptr};
    execve("/bin/true", argv, envp);
    return false;
  });

  uint64_t bits = 0;
  for (unsigned i = 0; i < static_cast<unsigned>(hp::Probe::count); ++i)
    if (done[i]) bits |= uint64_t(1) << i;
  return bits;
}

}  // namespace vantrel
