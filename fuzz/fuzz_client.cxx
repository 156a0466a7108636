//
// libFuzzer target: the library's side of the render helper (Helper_Client,
// with its channel) reading the fuzzer's bytes as the helper's side of full
// exchanges. A thread of this process plays the helper at the other end of
// a socket pair; the client starts "helpers" through it, loads a document,
// renders it at a few sizes, forgets it, and replaces every helper that
// breaks the protocol, as it does with real ones.
//
// The input: 2 bytes of render size (width and height, 1 to 16 pixels),
// then what each helper does, in the order asked:
//   at start    1 byte: 0x01 hang up at once, 0x02 announce the wrong
//               version, 0x04 a raw sequence number (8 bytes follow),
//               0x08 a raw kind (4 bytes follow)
//   per request 1 byte: 0x01 hang up, 0x02 a packet of the wrong size,
//               0x04 a descriptor alongside, 0x08 a raw sequence number
//               (8 bytes follow), 0x10 a second, unasked reply after it,
//               0x20 a raw kind (4 bytes follow), else 0x40 failed rather
//               than done; then 16 bytes: the width and height reported
// A helper hangs up when the input ends. What must hold: a loaded
// document's size is finite and not negative; a raster is exactly the size
// asked for and every byte of it can be read; no descriptor that came from
// the helper stays open; nothing waits for a deadline.
//

#include "document/raster.H"
#include "document/text.H"
#include "isolation/channel.H"
#include "isolation/client.H"
#include "isolation/fd.H"
#include "isolation/process.H"
#include "isolation/protocol.H"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hp = vantrel::helper_protocol;

namespace {

void check(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_client: %s\n", what);
  std::abort();
}

// Reads the input front to back; past its end, nothing.
class Reader {
  std::mutex mutex_;
  const uint8_t *data_ = nullptr;
  size_t left_ = 0;

public:
  void reset(const uint8_t *data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    data_ = data;
    left_ = size;
  }
  // n bytes into out; false (out untouched) when fewer are left.
  bool take(void *out, size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (left_ < n) {
      left_ = 0;
      return false;
    }
    std::memcpy(out, data_, n);
    data_ += n;
    left_ -= n;
    return true;
  }
};

Reader input;

bool send_reply(int socket, const hp::Reply &reply, size_t size, bool with_fd) {
  vantrel::Fd passed;
  if (with_fd) passed = vantrel::Fd(memfd_create("fuzz-passed", MFD_CLOEXEC));
  char packet[sizeof reply + 1] = {};
  std::memcpy(packet, &reply, sizeof reply);
  return vantrel::send_packet(socket, packet, size, passed.get());
}

// Plays one helper on socket until it hangs up or the client does.
void play_helper(int socket) {
  uint8_t start = 0;
  if (!input.take(&start, 1) || (start & 0x01)) return;
  hp::Reply ready;
  std::memset(&ready, 0, sizeof ready);
  ready.kind = hp::Reply_Kind::ready;
  ready.version = (start & 0x02) ? hp::version + 1 : hp::version;
  if ((start & 0x04) && !input.take(&ready.sequence, 8)) return;
  if ((start & 0x08) && !input.take(&ready.kind, 4)) return;
  if (!send_reply(socket, ready, sizeof ready, false)) return;
  for (;;) {
    hp::Request r;
    int fd = -1;
    const vantrel::Packet got =
        vantrel::receive_packet(socket, &r, sizeof r, &fd);
    if (fd >= 0) close(fd);
    if (got == vantrel::Packet::closed || got == vantrel::Packet::failed)
      return;
    if (got != vantrel::Packet::received) continue;
    if (r.kind == hp::Request_Kind::forget ||
        r.kind == hp::Request_Kind::budget ||
        r.kind == hp::Request_Kind::forget_block)
      continue;  // owed no reply
    uint8_t how = 0;
    if (!input.take(&how, 1) || (how & 0x01)) return;
    hp::Reply reply;
    std::memset(&reply, 0, sizeof reply);
    reply.sequence = r.sequence;
    reply.kind = (how & 0x40) ? hp::Reply_Kind::failed : hp::Reply_Kind::done;
    if ((how & 0x08) && !input.take(&reply.sequence, 8)) return;
    if ((how & 0x20) && !input.take(&reply.kind, 4)) return;
    if (!input.take(&reply.width, 8) || !input.take(&reply.height, 8)) return;
    const size_t size = (how & 0x02) ? sizeof reply + 1 : sizeof reply;
    if (!send_reply(socket, reply, size, how & 0x04)) return;
    if (how & 0x10) {
      reply.sequence = r.sequence + 1;
      if (!send_reply(socket, reply, sizeof reply, false)) return;
    }
  }
}

// A thread that plays each helper the client starts, one at a time.
class Helper_Thread {
  std::mutex mutex_;
  std::condition_variable changed_;
  int socket_ = -1;  // the helper's end, while one plays
  bool busy_ = false;

  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return socket_ >= 0; });
      const int socket = socket_;
      lock.unlock();
      play_helper(socket);
      close(socket);
      lock.lock();
      socket_ = -1;
      busy_ = false;
      changed_.notify_all();
    }
  }

public:
  Helper_Thread() {
    std::thread([this] { loop(); }).detach();
  }

  // Starts a helper: the client's end of its socket.
  std::unique_ptr<vantrel::Helper_Process> start() {
    wait_idle();
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
      return nullptr;
    fcntl(sv[0], F_SETFL, O_NONBLOCK);
    std::lock_guard<std::mutex> lock(mutex_);
    socket_ = sv[1];
    busy_ = true;
    changed_.notify_all();
    return vantrel::Helper_Process::attach(vantrel::Fd(sv[0]));
  }

  // Waits until the last helper has hung up.
  void wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
  }
};

// The descriptors open among the 128 numbers from the lowest free one up.
std::vector<int> open_descriptors() {
  int low = dup(0);
  if (low >= 0) close(low);
  std::vector<int> open;
  for (int fd = low; fd < low + 128; ++fd)
    if (fcntl(fd, F_GETFD) != -1) open.push_back(fd);
  return open;
}

// What descriptor fd is open on, as /proc/self/fd shows it; "" when it is
// not open (any more).
std::string target_of(int fd) {
  char target[256] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  if (readlink(link.c_str(), target, sizeof target - 1) < 0) return "";
  return target;
}

// Whether a descriptor open on target is one the exchange could leave
// open: a socket, a descriptor passed along (a memfd) or a process
// descriptor, but not a block of the raster pool (kept for reuse). Nothing
// in an exchange makes files or pipes; libFuzzer reads /proc now and then,
// and talks to its symbolizer through pipes.
bool could_leak(const std::string &target) {
  if (target.rfind("/memfd:vantrel-raster", 0) == 0) return false;
  for (const char *kind : {"socket:", "/memfd:", "anon_inode:"})
    if (target.rfind(kind, 0) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Helper_Thread *helpers = new Helper_Thread;
  static const std::shared_ptr<const vantrel::Text> text =
      vantrel::Text::intern("<svg xmlns='http://www.w3.org/2000/svg'/>");
  if (size < 2) return 0;
  const int W = 1 + data[0] % 16, H = 1 + data[1] % 16;
  input.reset(data + 2, size - 2);
  const std::vector<int> fds_before = open_descriptors();
  const auto began = std::chrono::steady_clock::now();
  {
    vantrel::Helper_Client client([] { return helpers->start(); });
    client.time_limit(std::chrono::milliseconds(20000));
    vantrel::Source source;
    source.text = text;
    for (int round = 0; round < 2; ++round) {
      const std::optional<vantrel::Helper_Client::Loaded> loaded =
          client.load(source);
      if (!loaded) continue;
      check(std::isfinite(loaded->extent.width) &&
                std::isfinite(loaded->extent.height) &&
                loaded->extent.width >= 0 && loaded->extent.height >= 0,
            "a size that no parse has");
      for (const int scale : {1, 2}) {
        std::unique_ptr<vantrel::Raster> raster =
            client.render(loaded->id, W * scale, H);
        if (!raster) continue;
        check(raster->width() == W * scale && raster->height() == H,
              "a raster of another size");
        unsigned sum = 0;
        for (size_t i = 0; i < raster->pixels() * 4; ++i)
          sum += raster->data()[i];
        check(sum != 1u << 31, "unreachable");  // the bytes are read
      }
      client.forget(loaded->id);
    }
    client.stop();
  }
  helpers->wait_idle();
  check(std::chrono::steady_clock::now() - began < std::chrono::seconds(10),
        "an exchange waited for a deadline");
  const std::vector<int> fds_after = open_descriptors();
  for (int fd : fds_after) {
    bool was_open = false;
    for (int b : fds_before) was_open = was_open || b == fd;
    if (was_open) continue;
    const std::string target = target_of(fd);
    if (!could_leak(target)) continue;
    std::fprintf(stderr, "fuzz_client: descriptor %d open: %s\n", fd,
                 target.c_str());
    check(false, "a descriptor was left open");
  }
  return 0;
}
