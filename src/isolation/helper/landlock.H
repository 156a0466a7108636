//
// vantrel-render: Landlock, the kernel's file access rules for
// unprivileged processes (Linux 5.13 and later). Internal to the helper.
//

#ifndef vantrel_render_landlock_H
#define vantrel_render_landlock_H

#include <string>
#include <vector>

namespace vantrel {

/// The Landlock ABI the kernel offers; 0 without Landlock.
int landlock_abi();

/// Confines this thread and every thread it starts later: files may only
/// be read, and only the given files and what lies below the given
/// directories; from ABI 4 no TCP bind or connect; from ABI 6 no signals
/// to processes outside and no abstract UNIX sockets. Uses no ABI above
/// max_abi (0: no cap). Needs no_new_privs. False when the kernel has no
/// Landlock or the rules could not be enforced.
bool landlock_restrict(const std::vector<std::string> &readable, int max_abi);

}  // namespace vantrel

#endif
