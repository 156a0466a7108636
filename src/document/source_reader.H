//
// Reading a document's source file: the one way the library reads a file
// that holds a document. Internal to the library.
//

#ifndef vantrel_document_source_reader_H
#define vantrel_document_source_reader_H

#include "file.H"
#include "text.H"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vantrel {

/// Why a source file gave no bytes or no text.
enum class Read_Error {
  none,
  unreadable,  ///< missing, not a regular file, or an error while reading
  too_large,   ///< larger than the reader was allowed to take
  no_memory,   ///< its bytes did not fit in memory
  not_text,    ///< compressed bytes that do not inflate (see text_of())
};

/// A source file's bytes, or why there are none.
struct Source_Bytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  Read_Error error = Read_Error::none;
  std::string_view view() const { return {data.get(), size}; }
};

/// A source file's interned text (inflated when it was compressed), or
/// why there is none.
struct Source_Text {
  std::shared_ptr<const Text> text;
  Read_Error error = Read_Error::none;
};

/// Reads one source file: regular files only, opened without blocking (see
/// File). A caller may look at the file's start before reading the rest.
/// A file whose size changes meanwhile gives the bytes it holds, up to the
/// size it had when it was opened.
class Source_Reader {
  File file_;
  Source_Bytes read_;  // the bytes read so far
  size_t start_ = 0;   // how many of them start() asked for

  Source_Reader(const Source_Reader &) = delete;
  Source_Reader &operator=(const Source_Reader &) = delete;

public:
  /// Opens path; a file of more than most bytes is refused (too_large).
  explicit Source_Reader(const char *path, size_t most = SIZE_MAX);

  /// Why the file cannot be read; none while it can.
  Read_Error error() const { return read_.error; }

  /// The file's first n bytes (all of a shorter file), read once; empty
  /// when error() is set.
  std::string_view start(size_t n);

  /// The whole file: the start read before and the rest. The reader is
  /// spent afterwards.
  Source_Bytes all();
};

/// The whole file at path.
Source_Bytes read_source(const char *path);

/// The text of the file at path: its bytes, inflated when compressed and
/// interned (text_of()).
Source_Text read_source_text(const char *path);

}  // namespace vantrel

#endif
