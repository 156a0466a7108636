//
// vantrel-render: ways to die on command and a probe of the sandbox, for
// the library's tests. Honoured only when the helper was started with
// VANTREL_RENDER_HELPER_TEST_HOOKS=1. Internal to the helper.
//

#ifndef vantrel_render_test_hooks_H
#define vantrel_render_test_hooks_H

#include "sandbox.H"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class Lasting_Thread;

class Test_Hooks {
  bool enabled_;
  int inet_socket_ = -1;  // made before the sandbox, for the probe
  int unix_socket_ = -1;
  Sandbox_Layers layers_;
  bool lasting_thread_ = false;
  bool watch_hangups_ = true;
  // Never deleted: it runs as long as the process.
  Lasting_Thread *lasting_ = nullptr;

  Test_Hooks(const Test_Hooks &) = delete;
  Test_Hooks &operator=(const Test_Hooks &) = delete;

  uint64_t probe_here(const std::vector<std::string> &args) const;

public:
  /// Reads the environment; call before the sandbox closes.
  Test_Hooks();
  ~Test_Hooks();

  /// Environment variable with the sandbox's test switches, separated by
  /// commas: "no-landlock", "landlock-abi=N" (no Landlock ABI above N),
  /// "no-new-root", "lasting-thread" (see start_lasting_thread()),
  /// "no-hangup-watch" (the helper does not end when the library's end of
  /// its socket closes, as if code in it had stopped that watch).
  static constexpr const char *sandbox_env =
      "VANTREL_RENDER_HELPER_TEST_SANDBOX";

  bool enabled() const { return enabled_; }
  /// The sandbox's layers: all, unless switched off.
  const Sandbox_Layers &layers() const { return layers_; }
  /// Whether the helper ends when the library's end of the socket closes.
  bool watch_hangups() const { return watch_hangups_; }

  /// When switched on, starts a thread that never ends, as pango 1.56
  /// does while setting up fonts; the probe then runs on that thread.
  void start_lasting_thread();

  /// The hook a document asks for at a stage ("load" or "render"): what
  /// follows "vantrel-test-hook:STAGE:" in its text: lower-case words
  /// joined by single '-'. Empty when hooks are off or there is none.
  std::string hook(std::string_view text, std::string_view stage) const;

  /// Does what a hook says: ends the process by abort(), a segmentation
  /// fault, a stack overflow or allocating without bound, spins for ever,
  /// or ("slow") waits 0.4 s and returns. Returns for an unknown hook too
  /// (and when allocating found no limit).
  static void run(const std::string &hook);

  /// Tries each operation of helper_protocol::Probe with the arguments it
  /// describes (on the lasting thread when there is one); a bit per
  /// operation that succeeded.
  uint64_t probe(const std::vector<std::string> &args) const;
};

}  // namespace vantrel

#endif
