//
// vantrel-render: start-up, sandbox, and the request loop.
//

#include "run.H"

#include "hooks.H"
#include "sandbox.H"
#include "server.H"
#include "warm_up.H"

#include "isolation/channel.H"
#include "isolation/protocol.H"

#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantrel {

namespace hp = helper_protocol;

namespace {

size_t memory_limit_argument(int argc, char **argv) {
  const char prefix[] = "--memory-limit=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix, sizeof prefix - 1) == 0) {
      char *end = nullptr;
      const unsigned long long v =
          std::strtoull(argv[i] + sizeof prefix - 1, &end, 10);
      if (end && *end == '\0' && v > 0) return static_cast<size_t>(v);
    }
  return static_cast<size_t>(hp::default_memory_limit);
}

void *wait_for_hangup(void *) {
  pollfd fd = {hp::helper_fd, 0, 0};  // only hang-ups and errors
  while (poll(&fd, 1, -1) < 0 && errno == EINTR) {
  }
  _exit(0);
}

// Ends the process as soon as the library's end of the socket closes, even
// while a render runs on: a helper must never outlive its program (the
// parent-death signal covers a program whose socket lives on elsewhere).
// The thread gets a small stack, as stacks count against the memory limit.
bool watch_library() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  const bool ok =
      pthread_attr_setstacksize(&attr, 64 * 1024) == 0 &&
      pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
      pthread_create(&thread, &attr, wait_for_hangup, nullptr) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

}  // namespace

int run_helper(int argc, char **argv, Helper_Hooks *hooks) {
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(hp::helper_fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 ||
      type != SOCK_SEQPACKET)
    return 2;  // not started by the library
  // Nothing else the program held stays open here.
  close_range(hp::helper_fd + 1, ~0U, 0);
  if (!tie_to_program()) return 1;
  // A crash is expected now and then: no core files.
  const rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);

  // The sandbox's first step needs a single thread: only what starts none
  // comes before it.
  if (hooks) hooks->prepare();
  load_before_threads();
  Sandbox sandbox;
  if (!sandbox.open(hooks ? hooks->layers() : Sandbox_Layers()))
    return unconfined_exit_status;
  // Nobody may attach (set after the namespaces' id maps were written,
  // which a process that may not be dumped cannot do).
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  if (hooks) hooks->before_warm_up();
  warm_up();
  const bool watch = hooks ? hooks->watch_hangups() : true;
  if (!limit_memory(memory_limit_argument(argc, argv)) || !sandbox.close() ||
      (watch && !watch_library()))
    return 1;

  hp::Reply ready = Request_Server::reply_of(hp::Reply_Kind::ready);
  ready.version = hp::version;
  if (!send_packet(hp::helper_fd, &ready, sizeof ready, -1)) return 1;
  Request_Server(hp::helper_fd, hooks).serve();
  return 0;
}

}  // namespace vantrel
