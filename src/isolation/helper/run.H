//
// vantrel-render: the helper's life, from start-up to the last request.
// Internal to the helper.
//

#ifndef vantrel_render_run_H
#define vantrel_render_run_H

namespace vantrel {

class Helper_Hooks;

/// Starts the helper (its socket checked, other descriptors closed, tied
/// to its program, the sandbox closed around the warm-up), says it is
/// ready and serves until the library closes the socket. hooks may be null
/// (the installed helper). The process's exit status.
int run_helper(int argc, char **argv, Helper_Hooks *hooks);

}  // namespace vantrel

#endif
