//
// Where the render helper was installed and built, as configured by CMake.
// Internal to the library.
//

#ifndef vantrel_isolation_helper_paths_H
#define vantrel_isolation_helper_paths_H

namespace vantrel {

/// The helper's path under the configured install prefix.
extern const char *const render_helper_installed;
/// The helper's path relative to the installed bin directory, for programs
/// installed into the same prefix as the library.
extern const char *const render_helper_from_bindir;
/// The helper in the build tree.
extern const char *const render_helper_built;

}  // namespace vantrel

#endif
