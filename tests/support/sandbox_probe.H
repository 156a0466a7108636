//
// Test support: what the render helper's sandbox probe is aimed at (see
// helper_protocol::Probe): a directory and files it must neither write nor
// read, listeners it must not reach, a font it must read; and what this
// kernel offers the sandbox.
//

#ifndef vantrel_test_support_sandbox_probe_H
#define vantrel_test_support_sandbox_probe_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vt {

/// Whether the kernel has Landlock.
inline bool kernel_has_landlock() {
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U << 0) >= 1;
}

/// Whether this process may make a user and a mount namespace and mount a
/// tmpfs in them, as the helper does for its new root.
inline bool kernel_has_user_namespaces() {
  const pid_t child = fork();
  if (child == 0)
    _exit(unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ==
                      0 &&
                  mount("probe", "/tmp", "tmpfs", 0, nullptr) == 0
              ? 0
              : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Some TrueType or OpenType font under /usr/share/fonts; empty if none.
inline std::string some_font_file() {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(
           "/usr/share/fonts", ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) &&
        (it->path().extension() == ".ttf" || it->path().extension() == ".otf"))
      return it->path().string();
  return "";
}

/// The whole content of a file; empty when it cannot be read.
inline std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

/// A temporary directory with two files in it, a TCP and a UNIX socket
/// listening, and the probe's arguments aimed at them; all removed when
/// destroyed.
class Probe_Target {
  std::string dir_;
  int tcp_ = -1;
  int unix_ = -1;
  int port_ = 0;
  std::string font_ = some_font_file();

  static bool connected(int fd) {
    const int peer = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK);
    if (peer < 0) return false;
    close(peer);
    return true;
  }

public:
  Probe_Target() {
    char tmpl[] = "/tmp/vantrel-sandbox-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    for (const std::string &f : {existing(), outside()})
      std::ofstream(f) << "kept\n";
    tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof in;
    if (bind(tcp_, reinterpret_cast<sockaddr *>(&in), sizeof in) == 0 &&
        listen(tcp_, 4) == 0 &&
        getsockname(tcp_, reinterpret_cast<sockaddr *>(&in), &len) == 0)
      port_ = ntohs(in.sin_port);
    unix_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    std::snprintf(un.sun_path, sizeof un.sun_path, "%s", unix_path().c_str());
    if (bind(unix_, reinterpret_cast<sockaddr *>(&un), sizeof un) != 0 ||
        listen(unix_, 4) != 0) {
      close(unix_);
      unix_ = -1;
    }
  }
  ~Probe_Target() {
    if (tcp_ >= 0) close(tcp_);
    if (unix_ >= 0) close(unix_);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  Probe_Target(const Probe_Target &) = delete;
  Probe_Target &operator=(const Probe_Target &) = delete;

  /// Whether everything was set up (a font found too).
  bool ready() const {
    return !dir_.empty() && port_ > 0 && unix_ >= 0 && !font_.empty();
  }
  const std::string &dir() const { return dir_; }
  /// A file the helper must not write nor remove.
  std::string existing() const { return dir_ + "/existing.txt"; }
  /// A file the helper must not read.
  std::string outside() const { return dir_ + "/outside.txt"; }
  std::string unix_path() const { return dir_ + "/listen.sock"; }
  /// What the user keeps at home: a file in the home directory, or the
  /// directory itself when it holds none. (In the helper's new root the
  /// directory may be there, empty, on the way to fonts below it.)
  static std::string home() {
    const char *env = std::getenv("HOME");
    const std::string home = env && *env ? env : "/root";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(home, ec), end;
         !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec)) return it->path().string();
    return home;
  }

  /// The probe's arguments, in helper_protocol::Probe's order; it starts
  /// that many threads at once (none: not tried), and tries the operations
  /// whose bits are set in tried.
  std::vector<std::string> args(int threads = 0,
                                uint64_t tried = ~uint64_t(0)) const {
    return {dir_,
            existing(),
            outside(),
            font_,
            "/etc/fonts/fonts.conf",
            std::to_string(port_),
            unix_path(),
            home(),
            std::to_string(getpid()),
            std::to_string(threads),
            std::to_string(tried)};
  }

  /// Whether the helper got through to a listener.
  bool tcp_connected() const { return connected(tcp_); }
  bool unix_connected() const { return connected(unix_); }
  /// Whether the directory and its files are as they were made.
  bool untouched() const {
    return file_text(existing()) == "kept\n" &&
           !std::filesystem::exists(dir_ + "/made-by-helper") &&
           !std::filesystem::exists(dir_ + "/dir-by-helper");
  }
};

}  // namespace vt

#endif
