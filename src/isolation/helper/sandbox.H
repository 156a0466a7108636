//
// vantrel-render: the sandbox the helper closes around itself once it has
// started. Internal to the helper.
//

#ifndef vantrel_render_sandbox_H
#define vantrel_render_sandbox_H

#include <cstddef>

namespace vantrel {

/// Limits the memory the helper may allocate (heap and private mappings:
/// RLIMIT_DATA) to bytes; the raster it renders into is the library's
/// shared memory and does not count. False when the limit cannot be set.
bool limit_memory(size_t bytes);

/// Closes the sandbox, for this thread and every thread started later:
///  - Landlock, where the kernel has it (else skipped): files may only be
///    read, and only below the font directories and fontconfig's
///    configuration and cache; from ABI 4 no TCP bind or connect, from
///    ABI 6 no signals to other processes and no abstract UNIX sockets.
///  - seccomp: an allowlist of system calls for parsing and rendering;
///    files open read-only, threads but no processes (no fork, no exec),
///    no new sockets and no connections, no raising of limits.
/// Waits for the process to have a single thread first. False when it
/// keeps more, or seccomp could not be set up: the helper must then not
/// serve.
bool enter_sandbox();

}  // namespace vantrel

#endif
