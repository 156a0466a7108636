//
// A file descriptor that closes itself. Internal to the library.
//

#ifndef vantrel_isolation_fd_H
#define vantrel_isolation_fd_H

#include <unistd.h>

namespace vantrel {

/// A file descriptor, closed when destroyed.
class Fd {
  int fd_;

public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd &&other) noexcept : fd_(other.release()) {}
  Fd &operator=(Fd &&other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
};

}  // namespace vantrel

#endif
