//
// vantrel-render: parses and renders SVG documents for the isolated images
// of one program, inside a sandbox, one request at a time.
//
//   vantrel-render --memory-limit=BYTES
//
// The library starts it with its end of a SOCK_SEQPACKET socket pair as
// descriptor 3 (see isolation/protocol.H) and nothing else open. It ends
// when the library closes the socket, when the program's thread that
// started it ends (the kernel kills it), and whenever librsvg crashes,
// which is what it is for. It exits with status 3 when it cannot confine
// what it reads (see sandbox.H).
//

#include "sandbox.H"
#include "test_hooks.H"
#include "warm_up.H"

#include "document/local_document.H"
#include "document/parsed_cache.H"
#include "isolation/channel.H"
#include "isolation/protocol.H"

#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>

using namespace vantrel;
namespace hp = vantrel::helper_protocol;

namespace {

// A received memfd, mapped read-only while a request reads it.
class Mapped_Input {
  void *data_ = MAP_FAILED;
  size_t size_ = 0;

public:
  Mapped_Input(int fd, size_t needed) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) < needed)
      return;
    size_ = needed;
    if (size_ > 0) data_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ~Mapped_Input() {
    if (data_ != MAP_FAILED) munmap(data_, size_);
  }
  Mapped_Input(const Mapped_Input &) = delete;
  Mapped_Input &operator=(const Mapped_Input &) = delete;

  bool ok() const { return size_ == 0 || data_ != MAP_FAILED; }
  std::string_view bytes(size_t offset, size_t length) const {
    if (length == 0) return {};
    return std::string_view(static_cast<const char *>(data_) + offset, length);
  }
};

struct Mapping {
  unsigned char *data;
  size_t size;
};

// The library's shared blocks, mapped while it reuses them: writing to a
// fresh mapping faults in every page again, which on some machines costs
// more than the render.
class Block_Mappings {
  static constexpr size_t max_kept = 16;
  std::list<std::pair<uint64_t, Mapping>> kept_;  // most recent first

  static void unmap(const Mapping &m) { munmap(m.data, m.size); }

public:
  ~Block_Mappings() {
    for (const auto &k : kept_) unmap(k.second);
  }

  // The mapping of block id, whose memfd is fd, holding at least bytes;
  // null when it cannot be mapped.
  const Mapping *map(uint64_t id, int fd, size_t bytes) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (it->first == id) {
        if (it->second.size < bytes) break;
        kept_.splice(kept_.begin(), kept_, it);
        return &kept_.front().second;
      }
    forget(id);
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) < bytes)
      return nullptr;
    const size_t size = static_cast<size_t>(st.st_size);
    void *data = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_POPULATE, fd, 0);
    if (data == MAP_FAILED) return nullptr;
    kept_.emplace_front(id, Mapping{static_cast<unsigned char *>(data), size});
    while (kept_.size() > max_kept) {
      unmap(kept_.back().second);
      kept_.pop_back();
    }
    return &kept_.front().second;
  }

  void forget(uint64_t id) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (it->first == id) {
        unmap(it->second);
        kept_.erase(it);
        return;
      }
  }
};

struct Document_Entry {
  std::shared_ptr<const Local_Document> document;
  std::string render_hook;
};

class Server {
  Test_Hooks &hooks_;
  std::unordered_map<uint64_t, Document_Entry> documents_;
  Block_Mappings blocks_;

public:
  explicit Server(Test_Hooks &hooks) : hooks_(hooks) {}

  hp::Reply load(const hp::Request &r, int fd) {
    hp::Reply reply = reply_of(hp::Reply_Kind::failed);
    const uint64_t total =
        r.text_length + r.stylesheet_length + r.element_length;
    if (total < r.text_length) return reply;  // overflowed
    Mapped_Input input(fd, total);
    if (!input.ok()) return reply;
    const std::string_view text = input.bytes(0, r.text_length);
    Test_Hooks::run(hooks_.hook(text, "load"));
    Source source;
    source.text = Text::intern(text);
    if (!source.text) return reply;
    source.stylesheet =
        std::string(input.bytes(r.text_length, r.stylesheet_length));
    source.element = std::string(
        input.bytes(r.text_length + r.stylesheet_length, r.element_length));
    std::shared_ptr<const Local_Document> doc = Local_Document::open(source);
    if (!doc) return reply;
    documents_[r.id] = Document_Entry{doc, hooks_.hook(text, "render")};
    reply.kind = hp::Reply_Kind::done;
    reply.width = doc->extent().width;
    reply.height = doc->extent().height;
    return reply;
  }

  hp::Reply render(const hp::Request &r, int fd) {
    hp::Reply reply = reply_of(hp::Reply_Kind::failed);
    auto it = documents_.find(r.id);
    if (it == documents_.end() || !Raster::valid_size(r.width, r.height))
      return reply;
    const size_t bytes =
        static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4;
    const Mapping *block = blocks_.map(r.block, fd, bytes);
    if (!block) return reply;
    std::memset(block->data, 0, bytes);
    std::unique_ptr<Raster> raster =
        Raster::borrow(block->data, block->size, r.width, r.height, [] {});
    if (!raster) return reply;
    Test_Hooks::run(it->second.render_hook);
    if (it->second.document->render_into(*raster))
      reply.kind = hp::Reply_Kind::done;
    return reply;
  }

  void forget(const hp::Request &r) { documents_.erase(r.id); }
  void forget_block(const hp::Request &r) { blocks_.forget(r.block); }

  hp::Reply probe(const hp::Request &r, int fd) const {
    hp::Reply reply = reply_of(hp::Reply_Kind::failed);
    if (!hooks_.enabled()) return reply;
    Mapped_Input input(fd, r.text_length);
    if (!input.ok()) return reply;
    std::vector<std::string> args;
    const std::string_view all = input.bytes(0, r.text_length);
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find('\0', at);
      if (end == std::string_view::npos) end = all.size();
      args.emplace_back(all.substr(at, end - at));
      at = end + 1;
    }
    reply.kind = hp::Reply_Kind::done;
    reply.succeeded = hooks_.probe(args);
    return reply;
  }

  static hp::Reply reply_of(hp::Reply_Kind kind) {
    hp::Reply reply;
    std::memset(&reply, 0, sizeof reply);
    reply.kind = kind;
    return reply;
  }

  // Serves requests until the library closes the socket.
  void serve() {
    for (;;) {
      hp::Request r;
      int fd = -1;
      const Packet got = receive_packet(hp::helper_fd, &r, sizeof r, &fd);
      if (got == Packet::closed || got == Packet::failed) return;
      if (got == Packet::malformed) continue;
      hp::Reply reply = reply_of(hp::Reply_Kind::failed);
      bool answer = true;
      switch (r.kind) {
      case hp::Request_Kind::load:
        if (fd >= 0) reply = load(r, fd);
        break;
      case hp::Request_Kind::render:
        if (fd >= 0) reply = render(r, fd);
        break;
      case hp::Request_Kind::forget:
        forget(r);
        answer = false;
        break;
      case hp::Request_Kind::budget:
        Parsed_Cache::shared().budget(static_cast<size_t>(r.budget));
        answer = false;
        break;
      case hp::Request_Kind::probe:
        if (fd >= 0) reply = probe(r, fd);
        break;
      case hp::Request_Kind::forget_block:
        forget_block(r);
        answer = false;
        break;
      }
      if (fd >= 0) close(fd);
      reply.sequence = r.sequence;
      if (answer && !send_packet(hp::helper_fd, &reply, sizeof reply, -1))
        return;
    }
  }
};

size_t memory_limit_argument(int argc, char **argv) {
  const char prefix[] = "--memory-limit=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix, sizeof prefix - 1) == 0) {
      char *end = nullptr;
      const unsigned long long v =
          std::strtoull(argv[i] + sizeof prefix - 1, &end, 10);
      if (end && *end == '\0' && v > 0) return static_cast<size_t>(v);
    }
  return static_cast<size_t>(hp::default_memory_limit);
}

void *wait_for_hangup(void *) {
  pollfd fd = {hp::helper_fd, 0, 0};  // only hang-ups and errors
  while (poll(&fd, 1, -1) < 0 && errno == EINTR) {
  }
  _exit(0);
}

// Ends the process as soon as the library's end of the socket closes, even
// while a render runs on: a helper must never outlive its program (the
// parent-death signal covers a program whose socket lives on elsewhere).
// The thread gets a small stack, as stacks count against the memory limit.
bool watch_library() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  const bool ok =
      pthread_attr_setstacksize(&attr, 64 * 1024) == 0 &&
      pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
      pthread_create(&thread, &attr, wait_for_hangup, nullptr) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(hp::helper_fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 ||
      type != SOCK_SEQPACKET)
    return 2;  // not started by the library
  // Nothing else the program held stays open here.
  close_range(hp::helper_fd + 1, ~0U, 0);
  if (!tie_to_program()) return 1;
  // A crash is expected now and then: no core files.
  const rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);

  // The sandbox's first step needs a single thread: only what starts none
  // comes before it.
  Test_Hooks hooks;
  load_before_threads();
  Sandbox sandbox;
  if (!sandbox.open(hooks.layers())) return unconfined_exit_status;
  // Nobody may attach (set after the namespaces' id maps were written,
  // which a process that may not be dumped cannot do).
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  hooks.start_lasting_thread();
  warm_up();
  if (!limit_memory(memory_limit_argument(argc, argv)) || !sandbox.close() ||
      (hooks.watch_hangups() && !watch_library()))
    return 1;

  hp::Reply ready = Server::reply_of(hp::Reply_Kind::ready);
  ready.version = hp::version;
  if (!send_packet(hp::helper_fd, &ready, sizeof ready, -1)) return 1;
  Server server(hooks);
  server.serve();
  return 0;
}
