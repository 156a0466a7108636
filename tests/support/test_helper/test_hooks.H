//
// vantrel-render-test: the render helper with ways to die on command, a
// probe of the sandbox, and the sandbox's layers switched off on request,
// for the library's tests. Built only with the tests; never installed.
//
#ifndef vantrel_test_helper_test_hooks_H
#define vantrel_test_helper_test_hooks_H

#include "isolation/helper/hooks.H"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class Lasting_Thread;

class Test_Hooks : public Helper_Hooks {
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
  /// A test hook in a document: this text followed by "load:" or "render:"
  /// and one of "abort", "segfault", "stack-overflow", "spin", "allocate",
  /// "slow", "x32", "silent", "stop", "late", "lose-thread".
  static constexpr const char *mark = "vantrel-test-hook:";

  /// The sandbox's test switches, from the program's name (argv[0]): what
  /// follows the last '@' in it, separated by commas: "no-landlock",
  /// "landlock-abi=N" (no Landlock ABI above N), "no-new-root",
  /// "lasting-thread" (see before_warm_up()), "no-hangup-watch" (the helper
  /// does not end when the library's end of its socket closes, as if code
  /// in it had stopped that watch). The tests start the helper through a
  /// symbolic link so named (see tests/support/test_helper.H).
  explicit Test_Hooks(const char *program);
  ~Test_Hooks() override;

  /// Makes the sockets the probe tries to connect.
  void prepare() override;
  /// The sandbox's layers: all, unless switched off.
  Sandbox_Layers layers() const override { return layers_; }
  /// When switched on, starts a thread that never ends, as pango 1.56
  /// does while setting up fonts; the probe then runs on that thread.
  void before_warm_up() override;
  bool watch_hangups() const override { return watch_hangups_; }

  /// The hook a document asks for at a stage ("load" or "render"): what
  /// follows "vantrel-test-hook:STAGE:" in its text: words of lower-case
  /// letters and digits joined by single '-'. Empty when there is none.
  std::string hook(std::string_view text,
                   std::string_view stage) const override;

  /// Does what a hook says: ends the process by abort(), a segmentation
  /// fault, a stack overflow or allocating without bound, spins for ever,
  /// or ("slow") waits 0.4 s and returns; or stops serving: makes an x32
  /// system call, sleeps for ever ("silent"), stops itself (SIGSTOP),
  /// waits 1.5 s ("late"), ends the serving thread alone ("lose-thread").
  /// Returns for an unknown hook too (and when allocating found no limit).
  void run(const std::string &hook) const override;

  /// Tries each operation of helper_protocol::Probe with the arguments it
  /// describes (on the lasting thread when there is one); a bit per
  /// operation that succeeded.
  uint64_t probe(const std::vector<std::string> &args) const override;
};

}  // namespace vantrel

#endif
