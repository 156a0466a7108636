//
// vantrel-render: a root directory holding the fonts and nothing else, in
// user and mount namespaces of the helper's own. Internal to the helper.
//

#ifndef vantrel_render_new_root_H
#define vantrel_render_new_root_H

#include <string>
#include <vector>

namespace vantrel {

/// Unprivileged users may make user namespaces on most kernels; in one,
/// the helper may mount within a mount namespace of its own and chroot,
/// which changes the root of every thread of the process at once.
class New_Root {
  std::string path_;  // where the new root is mounted; empty until built

public:
  /// Moves the process into new user and mount namespaces (its ids are
  /// the same inside) and builds, on a read-only tmpfs, a tree holding
  /// read-only bind mounts of the given files and directories at their
  /// own paths (symbolic links followed). Call while single-threaded.
  /// False when namespaces are unavailable or a step fails; the process
  /// may then be in new namespaces with nothing else changed.
  bool build(const std::vector<std::string> &paths);

  /// Makes the new root the root and working directory of the process
  /// (chroot), for every thread. False when it was not built or chroot
  /// failed.
  bool enter();
};

}  // namespace vantrel

#endif
