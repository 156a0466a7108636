//
// vantrel-render: the sandbox the helper closes around itself as it
// starts. Internal to the helper.
//

#ifndef vantrel_render_sandbox_H
#define vantrel_render_sandbox_H

#include "new_root.H"

#include <cstddef>

namespace vantrel {

/// The exit status of a helper that found no way to confine what it may
/// read (neither Landlock nor a new root): it does not serve.
constexpr int unconfined_exit_status = 3;

/// Which layers the sandbox uses where the kernel has them; all unless
/// the tests say otherwise.
struct Sandbox_Layers {
  bool landlock = true;
  int landlock_abi = 0;  ///< the highest Landlock ABI used; 0: no cap
  bool new_root = true;
};

/// Ties the helper's life to the program that started it: the kernel
/// kills it (SIGKILL) when its parent goes (strictly: when the thread that
/// started it ends). False when the program has gone already.
bool tie_to_program();

/// Limits the memory the helper may allocate (heap and private mappings:
/// RLIMIT_DATA) to bytes; the raster it renders into is the library's
/// shared memory and does not count, and seccomp refuses shared memory of
/// the helper's own. Not RLIMIT_AS: it would count the address space glibc
/// reserves for each thread's heap (64 MiB each), and librsvg runs a
/// thread per processor. False when the limit cannot be set.
bool limit_memory(size_t bytes);

/// The sandbox, closed in two steps around the warm-up, which may start
/// threads:
///  - open(), while the process still has a single thread: a new root in
///    namespaces of the helper's own holding only fontconfig's files
///    (see New_Root), and Landlock allowing only reads of those files,
///    which every thread started later inherits;
///  - close(): into the new root (chroot, for every thread), then the
///    seccomp filter on every thread.
/// Files outside the fonts are unreachable as long as either the new root
/// or Landlock holds, whichever threads libraries start.
class Sandbox {
  New_Root root_;
  bool rooted_ = false;

public:
  /// False when neither the new root nor Landlock could be set up: the
  /// helper must then not serve.
  bool open(const Sandbox_Layers &layers);
  /// False when the new root cannot be entered or seccomp cannot be set
  /// up: the helper must then not serve.
  bool close();
};

}  // namespace vantrel

#endif
