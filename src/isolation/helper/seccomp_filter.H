//
// vantrel-render: the system calls the helper may make. Internal to the
// helper.
//

#ifndef vantrel_render_seccomp_filter_H
#define vantrel_render_seccomp_filter_H

namespace vantrel {

/// Installs, on every thread of the process (TSYNC), a seccomp filter that
/// allows only what parsing and rendering need: files open read-only,
/// threads but no processes (no fork, no exec) and no namespaces, no new
/// sockets and no connections, no raising of limits nor reading another
/// process's, no signals to other processes, no asynchronous signals from
/// descriptors (fcntl F_SETOWN, F_SETOWN_EX, F_SETSIG, O_ASYNC; no ioctl),
/// no anonymous shared memory (which no memory limit counts). Anything
/// else, and any call of another architecture (x32), kills the whole
/// process (SIGSYS): a helper never lives on with a thread killed. Needs
/// no_new_privs. False when the filter could not be installed.
bool apply_seccomp();

}  // namespace vantrel

#endif
