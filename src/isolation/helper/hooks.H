//
// vantrel-render: what a build of the helper for the library's tests adds
// to it. The installed helper has none (run_helper() with no hooks): it
// always closes every layer of its sandbox, watches its socket, and
// answers no probe. Internal to the helper.
//

#ifndef vantrel_render_hooks_H
#define vantrel_render_hooks_H

#include "sandbox.H"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

/// Ways for a test build to change the helper's start-up and requests.
class Helper_Hooks {
public:
  virtual ~Helper_Hooks() = default;

  /// Called once every inherited descriptor but the socket is closed, and
  /// before the sandbox opens.
  virtual void prepare() = 0;
  /// The sandbox's layers to use.
  virtual Sandbox_Layers layers() const = 0;
  /// Called after the sandbox's first step, before the warm-up.
  virtual void before_warm_up() = 0;
  /// Whether the helper ends when the library's end of the socket closes.
  virtual bool watch_hangups() const = 0;
  /// What a document's text asks to be done at a stage ("load", as it is
  /// parsed, or "render", as each render of it begins); empty for nothing.
  virtual std::string hook(std::string_view text,
                           std::string_view stage) const = 0;
  /// Does what hook() asked for: may end the process, or stall it.
  virtual void run(const std::string &hook) const = 0;
  /// Answers a probe request: a bit per operation that succeeded.
  virtual uint64_t probe(const std::vector<std::string> &args) const = 0;
};

}  // namespace vantrel

#endif
