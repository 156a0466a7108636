//
// vantrel-render: ways to die on command and a probe of the sandbox, for
// the library's tests. Honoured only when the helper was started with
// VANTREL_RENDER_HELPER_TEST_HOOKS=1. Internal to the helper.
//

#ifndef vantrel_render_test_hooks_H
#define vantrel_render_test_hooks_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class Test_Hooks {
  bool enabled_;
  int inet_socket_ = -1;  // made before the sandbox, for the probe
  int unix_socket_ = -1;

  Test_Hooks(const Test_Hooks &) = delete;
  Test_Hooks &operator=(const Test_Hooks &) = delete;

public:
  /// Reads the environment; call before the sandbox closes.
  Test_Hooks();
  ~Test_Hooks();

  bool enabled() const { return enabled_; }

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
  /// describes; a bit per operation that succeeded.
  uint64_t probe(const std::vector<std::string> &args) const;
};

}  // namespace vantrel

#endif
