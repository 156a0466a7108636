//
// Packets with an optional file descriptor over a SOCK_SEQPACKET socket.
//

#include "channel.H"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel {

namespace {

// sendmsg() of one packet: the byte count, or -1 with errno set.
ssize_t send_once(int socket, const void *data, size_t size, int pass_fd) {
  iovec iov;
  iov.iov_base = const_cast<void *>(data);
  iov.iov_len = size;
  msghdr msg;
  std::memset(&msg, 0, sizeof msg);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (pass_fd >= 0) {
    std::memset(control, 0, sizeof control);
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &pass_fd, sizeof(int));
  }
  ssize_t sent;
  do {
    sent = sendmsg(socket, &msg, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent;
}

}  // namespace

bool send_packet(int socket, const void *data, size_t size, int pass_fd) {
  return send_once(socket, data, size, pass_fd) == static_cast<ssize_t>(size);
}

Sent send_packet_by(int socket, const void *data, size_t size, int pass_fd,
                    std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const ssize_t sent = send_once(socket, data, size, pass_fd);
    if (sent >= 0)
      return static_cast<size_t>(sent) == size ? Sent::sent : Sent::failed;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Sent::failed;
    // Full: wait for the peer to read, rounding the wait up so that the
    // deadline has passed when poll() times out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Sent::timed_out;
    pollfd fd = {socket, POLLOUT, 0};
    if (poll(&fd, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR)
      return Sent::failed;
  }
}

Packet receive_packet(int socket, void *data, size_t size, int *received_fd) {
  if (received_fd) *received_fd = -1;
  iovec iov;
  iov.iov_base = data;
  iov.iov_len = size;
  msghdr msg;
  std::memset(&msg, 0, sizeof msg);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  // Room for more descriptors than a well-formed packet carries, so that
  // extra ones arrive (and get closed) rather than being cut off.
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return Packet::failed;

  int fd = -1;
  bool extra_fds = false;
  for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < n; ++i) {
      int one;
      std::memcpy(&one, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      if (fd < 0) {
        fd = one;
      } else {
        ::close(one);
        extra_fds = true;
      }
    }
  }
  const bool whole = static_cast<size_t>(got) == size &&
                     !(msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && !extra_fds;
  if (got == 0 && fd < 0) return Packet::closed;
  if (!whole || !received_fd) {
    if (fd >= 0) ::close(fd);
    return whole ? Packet::received : Packet::malformed;
  }
  *received_fd = fd;
  return Packet::received;
}

}  // namespace vantrel
