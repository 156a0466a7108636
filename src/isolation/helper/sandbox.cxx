//
// vantrel-render: the sandbox's steps.
//

#include "sandbox.H"

#include "font_paths.H"
#include "landlock.H"
#include "seccomp_filter.H"

#include "isolation/protocol.H"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel {

bool tie_to_program() {
  // The program made the socket pair, then started the helper: its pid
  // is the parent's, unless the parent has gone and the helper was
  // handed to another.
  ucred peer;
  socklen_t len = sizeof peer;
  if (getsockopt(helper_protocol::helper_fd, SOL_SOCKET, SO_PEERCRED, &peer,
                 &len) != 0)
    return false;
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) return false;
  return getppid() == peer.pid;
}

bool limit_memory(size_t bytes) {
  const rlimit limit = {bytes, bytes};
  return setrlimit(RLIMIT_DATA, &limit) == 0;
}

bool Sandbox::open(const Sandbox_Layers &layers) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  const std::vector<std::string> fonts = font_paths();
  rooted_ = layers.new_root && root_.build(fonts);
  const bool landlocked =
      layers.landlock && landlock_restrict(fonts, layers.landlock_abi);
  return rooted_ || landlocked;
}

bool Sandbox::close() {
  // Without a new root the working directory is the program's, which
  // Landlock keeps closed anyway.
  if (rooted_ ? !root_.enter() : chdir("/") != 0) return false;
  return apply_seccomp();
}

}  // namespace vantrel
