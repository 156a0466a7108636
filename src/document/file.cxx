//
// Reading a document's file.
//

#include "file.H"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vantrel {

File::File(const char *name) : fd_(-1), size_(0) {
  if (!name) return;
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > SIZE_MAX) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  size_ = static_cast<size_t>(st.st_size);
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

ssize_t File::read(char *out, size_t size) {
  if (fd_ < 0) return -1;
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd_, out + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace vantrel
