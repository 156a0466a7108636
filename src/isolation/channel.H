//
// One message at a time over the socket pair between the library and its
// render helper, with at most one file descriptor alongside. Internal to
// the library.
//

#ifndef vantrel_isolation_channel_H
#define vantrel_isolation_channel_H

#include <chrono>
#include <cstddef>

namespace vantrel {

/// What receive_packet() got.
enum class Packet { received, closed, malformed, failed };

/// Sends size bytes at data as one packet, with pass_fd attached unless it
/// is negative. Never raises SIGPIPE. False when the packet was not sent
/// (the other end is gone, or another error).
bool send_packet(int socket, const void *data, size_t size, int pass_fd);

/// What send_packet_by() did.
enum class Sent { sent, failed, timed_out };

/// send_packet() on a non-blocking socket, waiting for room until the
/// deadline at most: timed_out when the other end has not read enough by
/// then (a peer that stopped reading never blocks the sender for longer).
Sent send_packet_by(int socket, const void *data, size_t size, int pass_fd,
                    std::chrono::steady_clock::time_point deadline);

/// Receives one packet into size bytes at data. A packet of another size
/// is malformed. A descriptor that came with it is stored in *received_fd
/// (close-on-exec), or -1; when received_fd is null, or the packet is not
/// received, any descriptor that came is closed. Waits for a packet unless
/// the socket is non-blocking (then failed when none is there).
Packet receive_packet(int socket, void *data, size_t size, int *received_fd);

}  // namespace vantrel

#endif
