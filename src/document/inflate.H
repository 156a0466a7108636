//
// Inflating gzip- and zlib-wrapped documents, with a bound on the output.
// Internal to the library.
//

#ifndef vantrel_document_inflate_H
#define vantrel_document_inflate_H

#include <cstddef>
#include <memory>

namespace vantrel {

/// The most bytes a stream is inflated to (128 MiB). A stream that would
/// inflate to more, such as a "zip bomb" of a few megabytes that expands
/// to gigabytes, is refused.
constexpr size_t max_inflated_size = size_t(128) << 20;

/// Output size past which the rest of a stream is measured before any more
/// of it is kept, so that refusing a bomb costs little memory.
constexpr size_t measure_above = size_t(16) << 20;

/// What inflate_stream() made of its input.
struct Inflation {
  enum class Kind {
    not_compressed,  ///< no gzip or zlib header: the bytes are the text
    inflated,        ///< text holds the inflated bytes
    refused          ///< corrupt, cut short, over the limit, or no memory
  };
  Kind kind = Kind::not_compressed;
  /// The inflated bytes followed by a NUL (length + 1 bytes), when
  /// inflated; allocated with new[].
  std::unique_ptr<char[]> text;
  size_t length = 0;
};

/// Whether the bytes start like a gzip member or a zlib stream.
bool looks_compressed(const char *in, size_t size);

/// Inflates the complete gzip or zlib stream at in (only the first gzip
/// member is read). Input without either header is not_compressed. At
/// most limit bytes are inflated; a gzip stream that declares at its end a
/// size within the limit is inflated straight into a buffer of that size
/// (the size is a hint only: a stream that lies about it can cost up to
/// limit bytes of memory before it is refused).
Inflation inflate_stream(const char *in, size_t size,
                         size_t limit = max_inflated_size);

}  // namespace vantrel

#endif
