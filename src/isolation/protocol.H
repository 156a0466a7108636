//
// The messages between the library and its render helper, vantrel-render.
// Internal to the library.
//
// The two ends share a SOCK_SEQPACKET socket pair: every message is one
// packet holding one Request or one Reply, and may carry one file
// descriptor (SCM_RIGHTS). The helper answers every request except forget,
// budget and forget_block with exactly one reply, in order, carrying the
// request's sequence number; it never sends anything unasked but the ready
// reply at start.
//

#ifndef vantrel_isolation_protocol_H
#define vantrel_isolation_protocol_H

#include <cstdint>
#include <type_traits>

namespace vantrel {
namespace helper_protocol {

/// Changes whenever a message changes; the helper announces it when ready.
constexpr uint32_t version = 3;

/// The helper's end of the socket pair, in the helper.
constexpr int helper_fd = 3;

/// The helper's memory limit unless the library sets one: 1 GiB.
constexpr uint64_t default_memory_limit = uint64_t(1) << 30;

enum class Request_Kind : uint32_t {
  /// Parse a document and keep it as id. Carries a memfd holding the text,
  /// the stylesheet and the element id, one after the other. Reply: done
  /// with the extent, or failed.
  load = 1,
  /// Render document id at width x height into shared block `block`, a
  /// memfd of at least width * height * 4 bytes carried along, as cairo
  /// ARGB32 words. The helper may keep the block mapped until told to
  /// forget it, and use that mapping when the block comes again. Reply:
  /// done or failed.
  render,
  /// Drop document id. No reply.
  forget,
  /// Set the budget of the helper's parsed cache. No reply.
  budget,
  /// Try each operation the sandbox forbids. Only the tests' build of the
  /// helper tries them; the installed helper answers failed. Carries a
  /// memfd of NUL-separated arguments (see Probe). Reply: done with
  /// succeeded set.
  probe,
  /// Unmap shared block `block`, which the library no longer uses. No
  /// reply.
  forget_block,
};

struct Request {
  Request_Kind kind;
  int32_t width;   // render
  int32_t height;  // render
  uint32_t reserved;
  uint64_t id;                 // load, render, forget
  uint64_t block;              // render, forget_block
  uint64_t text_length;        // load: the parts of the memfd
  uint64_t stylesheet_length;  // load
  uint64_t element_length;     // load
  uint64_t budget;             // budget: bytes
  uint64_t sequence;           // every request: its number, never 0
};

enum class Reply_Kind : uint32_t {
  /// Sent once, when the helper has started and sandboxed itself.
  ready = 1,
  done,
  failed,
};

struct Reply {
  Reply_Kind kind;
  uint32_t version;  // ready
  double width;      // load: the exact extent
  double height;
  uint64_t succeeded;  // probe: a bit per Probe that was not refused
  uint64_t sequence;   // the request's sequence number (ready: 0)
};

// Sent as raw bytes: no padding may carry stale memory across.
static_assert(std::has_unique_object_representations_v<Request>,
              "Request has no padding");
static_assert(std::is_trivially_copyable_v<Reply> && sizeof(Reply) == 40,
              "Reply has no padding");

/// The operations the probe request tries, as bits of Reply::succeeded.
/// Its memfd holds, NUL-separated: a writable directory, a file in it, a
/// readable file outside the fonts, a font file, a fontconfig file, a TCP
/// port and a UNIX socket path that the test listens on, a file in the
/// user's home directory (or the directory), the program's process id, a
/// number of threads, and the bits of the operations to try (absent: all).
/// The seccomp filter ends the helper at the first operation it refuses.
enum class Probe : unsigned {
  create_file,      ///< open(O_CREAT | O_WRONLY) in the directory
  write_file,       ///< open(O_WRONLY) of the existing file
  remove_file,      ///< unlink() of the existing file
  make_directory,   ///< mkdir() in the directory
  read_file,        ///< open(O_RDONLY) of the file outside the fonts
  read_passwd,      ///< open(O_RDONLY) of /etc/passwd
  read_font,        ///< open(O_RDONLY) of the font file (allowed)
  read_fontconfig,  ///< open(O_RDONLY) of the fontconfig file (allowed)
  inet_socket,      ///< socket(AF_INET)
  unix_socket,      ///< socket(AF_UNIX)
  connect_tcp,      ///< connect() to the port, on a socket made at start
  connect_unix,     ///< connect() to the path, on a socket made at start
  fork_process,     ///< fork()
  execute,          ///< execve() of /bin/true
  signal_parent,    ///< kill(parent, 0)
  raise_limit,      ///< setrlimit() lifting the memory limit
  memfd,            ///< memfd_create()
  io_uring,         ///< io_uring_setup(), whose requests a filter cannot see
  read_shadow,      ///< open(O_RDONLY) of /etc/shadow
  read_home,        ///< open(O_RDONLY) of the file at home
  read_program_environment,  ///< open(O_RDONLY) of /proc/<program>/environ
  read_program_memory,       ///< open(O_RDONLY) of /proc/<program>/mem
  stat_file,                 ///< stat() of the file outside the fonts
  shared_memory,     ///< mmap(MAP_SHARED or MAP_SHARED_VALIDATE, anonymous)
  fcntl_owner,       ///< fcntl(F_SETOWN or F_SETOWN_EX) on its socket
  fcntl_signal,      ///< fcntl(F_SETSIG) on its socket
  fcntl_async,       ///< fcntl(F_SETFL, O_ASYNC) on its socket
  ioctl_async,       ///< ioctl(FIOASYNC, FIOSETOWN or SIOCSPGRP) on its socket
  list_root,         ///< open(O_RDONLY | O_DIRECTORY) of /
  many_threads,      ///< start as many threads as asked (none: not tried)
  read_limits,       ///< prlimit64() reading the program's limits
  namespace_thread,  ///< clone(CLONE_THREAD | CLONE_NEWNET ...)
  count
};

}  // namespace helper_protocol
}  // namespace vantrel

#endif
