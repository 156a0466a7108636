//
// Where the render helper is looked for: where it was installed, as
// configured by CMake (helper_paths_configured.cxx, generated). Internal
// to the library.
//

#ifndef vantrel_isolation_helper_paths_H
#define vantrel_isolation_helper_paths_H

#include <string>
#include <vector>

namespace vantrel {

/// Where the helper may be, in the order to try: only the program named by
/// VANTREL_RENDER_HELPER when that is set; otherwise the registered path
/// (see register_helper_path()), beside the program (the install layout,
/// from the program's own directory, so that a moved prefix still works),
/// and the configured install path. Never the build tree. Only those that
/// pass trusted_helper_path(): a relative VANTREL_RENDER_HELPER, or one
/// that fails it, leaves no candidate at all.
std::vector<std::string> helper_candidates();

/// Whether the helper at path may be run: path is absolute, names a
/// regular file, and that file, every folder above it and every folder
/// above its real path (when path goes through symbolic links) are owned
/// by root or this user and writable by no group and no other user. A
/// sticky folder of root or this user (such as /tmp) passes: others may add
/// names to it but not rename or remove this user's, and what they add is
/// theirs, which fails the check.
bool trusted_helper_path(const std::string &path);

/// Registers where a program was told the helper is (the installed
/// package's path, compiled into the program); "" forgets it. Thread-safe.
void register_helper_path(const std::string &path);

/// The helper's path under the configured install prefix.
extern const char *const render_helper_installed;
/// The helper's path relative to the installed bin directory, for programs
/// installed into the same prefix as the library.
extern const char *const render_helper_from_bindir;

}  // namespace vantrel

#endif
