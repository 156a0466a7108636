//
// Test support: the helpers the tests start. The library starts the
// tests' build of the render helper, vantrel-render-test, which honours
// test hooks, with the sandbox switches asked for here.
//

#ifndef vantrel_test_support_test_helper_H
#define vantrel_test_support_test_helper_H

#include "support/test_helper/test_hooks.H"

#include "isolation/client.H"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace vt {

/// A path that starts program with argv[0] ending in "@" and suffix: a
/// symbolic link to it so named, made beside it on first use; program
/// itself for no suffix. How the tests' helpers are told their mode.
inline std::string named_link(const std::string &program,
                              const std::string &suffix) {
  if (suffix.empty()) return program;
  const std::string dir = program + "-modes";
  mkdir(dir.c_str(), 0755);
  const std::string link =
      dir + "/" + program.substr(program.rfind('/') + 1) + "@" + suffix;
  // Other tests running at once may make the same link: either one is it.
  if (symlink(program.c_str(), link.c_str()) != 0 && errno != EEXIST) return "";
  return link;
}

/// The path that starts the tests' helper with the given sandbox switches
/// (see vantrel::Test_Hooks).
inline std::string test_helper(const std::string &switches) {
  return named_link(VANTREL_TEST_HELPER, switches);
}

/// Makes the library start only the tests' helper, with these switches,
/// from the next request on (a running helper is stopped, and helpers
/// lost in a row are forgotten): the program that VANTREL_RENDER_HELPER
/// names is the only one tried.
inline void use_test_helper(const std::string &switches = "") {
  setenv("VANTREL_RENDER_HELPER", test_helper(switches).c_str(), 1);
  vantrel::Helper_Client::shared().stop();
  vantrel::Helper_Client::shared().rearm();
}

/// A document whose helper-side test hook does `what` at `stage`.
inline std::string hook_comment(const std::string &stage,
                                const std::string &what) {
  return "<!--" + std::string(vantrel::Test_Hooks::mark) + stage + ":" + what +
         "-->";
}

}  // namespace vt

#endif
