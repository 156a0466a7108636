//
// libFuzzer target: the render helper's request loop (Request_Server, as
// the installed helper runs it, without a sandbox) reading the fuzzer's
// bytes as the library's requests, over a socket pair in this process.
//
// The input is a series of records, each one request packet:
//   byte 0      kind (low 3 bits: load, render, forget, budget, probe,
//               forget_block, 0 and 7 keep the raw kind below), 0x08: a
//               memfd goes along, 0x10: the packet is cut short, 0x20:
//               a render's new block is sized for it, 0x40: a second
//               descriptor goes along too
//   then        the Request's bytes (zero-filled when the input ends)
//   then        with a memfd: 2 bytes of length L and L bytes: its content
//               (a render's block: its size; a block id seen before
//               brings that block's memfd again, as the library does)
// Sizes and counts are bounded so that a run stays cheap. What must hold:
// every request owed a reply gets exactly one, in order, carrying its
// sequence number, of kind done or failed (the probe is always refused:
// this helper has no test hooks); a loaded document's size is finite and
// not negative; renders write nothing in a block past the largest
// width x height pixels asked of it; no descriptor stays open.
//

#include "isolation/channel.H"
#include "isolation/helper/server.H"
#include "isolation/protocol.H"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace hp = vantrel::helper_protocol;

namespace {

// Fails the run loudly: libFuzzer keeps the input.
void check(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_helper: %s\n", what);
  std::abort();
}

constexpr size_t max_requests = 48;
constexpr size_t max_block = 256 << 10;  // bytes of a render's memfd
constexpr size_t guard = 64;             // bytes checked after a raster
constexpr unsigned char guard_byte = 0xab;

// Reads the input front to back; past its end, zeros.
struct Reader {
  const uint8_t *data;
  size_t left;
  uint8_t byte() {
    if (!left) return 0;
    --left;
    return *data++;
  }
  void bytes(void *out, size_t n) {
    if (n == 0) return;
    const size_t k = n < left ? n : left;
    std::memcpy(out, data, k);
    std::memset(static_cast<char *>(out) + k, 0, n - k);
    data += k;
    left -= k;
  }
};

// A request sent, and whether a reply is owed.
struct Sent {
  hp::Request request;
  bool owed;
};

// A render's shared block, filled with guard bytes at first.
struct Block {
  int fd;
  size_t size;
  size_t most = 0;  // the largest raster asked of it, in bytes
};

bool owes_reply(hp::Request_Kind kind) {
  return kind != hp::Request_Kind::forget && kind != hp::Request_Kind::budget &&
         kind != hp::Request_Kind::forget_block;
}

// Which of the 128 descriptor numbers from the lowest free one up are
// open: a descriptor left open takes one of them.
std::vector<bool> open_descriptors() {
  int low = dup(0);
  if (low >= 0) close(low);
  std::vector<bool> open(128);
  for (int i = 0; i < 128; ++i) open[i] = fcntl(low + i, F_GETFD) != -1;
  open.push_back(low >= 0);
  return open;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::vector<bool> fds_before = open_descriptors();
  int sv[2];
  check(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) == 0,
        "socketpair");
  Reader in{data, size};
  std::vector<Sent> sent;
  std::map<uint64_t, Block> blocks;
  while (in.left && sent.size() < max_requests) {
    const uint8_t flags = in.byte();
    Sent s;
    in.bytes(&s.request, sizeof s.request);
    hp::Request &r = s.request;
    if (flags & 7) r.kind = static_cast<hp::Request_Kind>(flags & 7);
    const bool render = r.kind == hp::Request_Kind::render;
    const bool sized = r.width > 0 && r.height > 0 &&
                       uint64_t(r.width) * uint64_t(r.height) * 4 <= max_block;
    const size_t raster = sized ? size_t(r.width) * size_t(r.height) * 4 : 0;
    int fd = -1;  // the memfd sent, when this request owns it
    int block_fd = -1;
    if (flags & 0x08) {
      uint16_t length = 0;
      in.bytes(&length, sizeof length);
      auto seen = blocks.find(r.block);
      if (render && seen != blocks.end()) {
        block_fd = seen->second.fd;
      } else {
        std::vector<char> content(render ? 0 : length);
        in.bytes(content.data(), content.size());
        size_t bytes = render ? length : content.size();
        if (render && (flags & 0x20) && sized) bytes = raster + guard;
        if (bytes > max_block) bytes = max_block;
        if (render) content.assign(bytes, static_cast<char>(guard_byte));
        fd = memfd_create("fuzz-request", MFD_CLOEXEC);
        check(fd >= 0, "memfd_create");
        check(write(fd, content.data(), bytes) == static_cast<ssize_t>(bytes),
              "write");
        if (render) {
          blocks[r.block] = Block{fd, bytes};
          block_fd = fd;
          fd = -1;  // the block's now
        }
      }
      if (render && raster <= blocks[r.block].size)
        blocks[r.block].most = std::max(blocks[r.block].most, raster);
    }
    const int passed = block_fd >= 0 ? block_fd : fd;
    const size_t packet =
        (flags & 0x10) ? sizeof r - 1 - in.byte() % 8 : sizeof r;
    // A second descriptor only beside a memfd: sent by hand.
    const int second = (flags & 0x40) && passed >= 0 ? dup(sv[0]) : -1;
    if (second >= 0) {
      iovec iov = {&r, packet};
      alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
      msghdr msg = {};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr *c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(2 * sizeof(int));
      const int fds[2] = {passed, second};
      std::memcpy(CMSG_DATA(c), fds, sizeof fds);
      check(sendmsg(sv[0], &msg, MSG_NOSIGNAL) == ssize_t(packet), "sendmsg");
    } else {
      check(vantrel::send_packet(sv[0], &r, packet, passed), "send");
    }
    if (second >= 0) close(second);
    // A packet cut short, or with two descriptors, is malformed: no reply.
    s.owed = packet == sizeof r && second < 0 && owes_reply(r.kind);
    if (fd >= 0) close(fd);
    sent.push_back(s);
  }
  shutdown(sv[0], SHUT_WR);

  {
    vantrel::Request_Server server(sv[1], nullptr);
    server.serve();
  }
  close(sv[1]);

  // The replies, in order.
  fcntl(sv[0], F_SETFL, O_NONBLOCK);
  for (const Sent &s : sent) {
    if (!s.owed) continue;
    hp::Reply reply;
    int fd = -1;
    check(vantrel::receive_packet(sv[0], &reply, sizeof reply, &fd) ==
              vantrel::Packet::received,
          "a reply owed did not come");
    check(fd < 0, "a reply carried a descriptor");
    check(reply.sequence == s.request.sequence, "a reply out of turn");
    check(reply.kind == hp::Reply_Kind::done ||
              reply.kind == hp::Reply_Kind::failed,
          "a reply of no kind");
    if (s.request.kind == hp::Request_Kind::probe)
      check(reply.kind == hp::Reply_Kind::failed, "a probe was answered");
    if (s.request.kind == hp::Request_Kind::load &&
        reply.kind == hp::Reply_Kind::done)
      check(std::isfinite(reply.width) && std::isfinite(reply.height) &&
                reply.width >= 0 && reply.height >= 0,
            "a size that no parse has");
  }
  for (const auto &b : blocks) {
    const Block &block = b.second;
    std::vector<unsigned char> bytes(block.size);
    check(pread(block.fd, bytes.data(), bytes.size(), 0) ==
              ssize_t(bytes.size()),
          "pread");
    for (size_t i = block.most; i < bytes.size(); ++i)
      check(bytes[i] == guard_byte, "a render wrote past its raster");
    close(block.fd);
  }
  hp::Reply extra;
  check(vantrel::receive_packet(sv[0], &extra, sizeof extra, nullptr) !=
            vantrel::Packet::received,
        "a reply nobody asked for");
  close(sv[0]);
  check(open_descriptors() == fds_before, "a descriptor was left open");
  return 0;
}
