//
// Reading a document's file. Internal to the library.
//

#ifndef vantrel_document_file_H
#define vantrel_document_file_H

#include <sys/types.h>

#include <cstddef>

namespace vantrel {

/// A regular file opened for reading, closed when destroyed. It is opened
/// without blocking, so that opening a FIFO never waits for a writer; a
/// FIFO, a device or a directory is not readable().
class File {
  int fd_;
  size_t size_;

  File(const File &) = delete;
  File &operator=(const File &) = delete;

public:
  explicit File(const char *name);
  ~File();

  /// Whether the file opened and is a regular file.
  bool readable() const { return fd_ >= 0; }
  /// Its size when it was opened (0 when it is not readable).
  size_t size() const { return size_; }
  /// Reads up to size bytes into out, going on after interruptions and
  /// short reads until size bytes or the end of the file; the number read,
  /// or -1 on an error.
  ssize_t read(char *out, size_t size);
};

}  // namespace vantrel

#endif
