//
// vantrel-render: the request loop.
//

#include "server.H"

#include "hooks.H"

#include "document/local_document.H"
#include "document/parsed_cache.H"
#include "document/raster.H"
#include "isolation/channel.H"
#include "isolation/messages.H"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel {

namespace hp = helper_protocol;

namespace {

// A received memfd, mapped read-only while a request reads it.
class Mapped_Input {
  void *data_ = MAP_FAILED;
  size_t size_ = 0;
  bool ok_ = false;

public:
  Mapped_Input(int fd, uint64_t needed) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) < needed)
      return;  // not ok: the memfd is shorter than the request says
    size_ = static_cast<size_t>(needed);
    if (size_ > 0) data_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    ok_ = size_ == 0 || data_ != MAP_FAILED;
  }
  ~Mapped_Input() {
    if (data_ != MAP_FAILED) munmap(data_, size_);
  }
  Mapped_Input(const Mapped_Input &) = delete;
  Mapped_Input &operator=(const Mapped_Input &) = delete;

  bool ok() const { return ok_; }
  // Bytes within the mapping: offset + length <= the size asked for.
  std::string_view bytes(uint64_t offset, uint64_t length) const {
    if (length == 0) return {};
    return std::string_view(static_cast<const char *>(data_) + offset,
                            static_cast<size_t>(length));
  }
};

}  // namespace

Block_Mappings::~Block_Mappings() {
  for (const auto &k : kept_) munmap(k.second.data, k.second.size);
}

const Block_Mappings::Mapping *Block_Mappings::map(uint64_t id, int fd,
                                                   size_t bytes) {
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
    munmap(kept_.back().second.data, kept_.back().second.size);
    kept_.pop_back();
  }
  return &kept_.front().second;
}

void Block_Mappings::forget(uint64_t id) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it)
    if (it->first == id) {
      munmap(it->second.data, it->second.size);
      kept_.erase(it);
      return;
    }
}

hp::Reply Request_Server::reply_of(hp::Reply_Kind kind) {
  hp::Reply reply;
  std::memset(&reply, 0, sizeof reply);
  reply.kind = kind;
  return reply;
}

hp::Reply Request_Server::load_(const hp::Request &r, int fd) {
  hp::Reply reply = reply_of(hp::Reply_Kind::failed);
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0) return reply;
  const std::optional<hp::Load_Layout> layout =
      hp::load_layout(r, static_cast<uint64_t>(st.st_size));
  if (!layout) return reply;
  Mapped_Input input(fd, layout->total());
  if (!input.ok()) return reply;
  const std::string_view text = input.bytes(0, layout->text);
  if (hooks_) hooks_->run(hooks_->hook(text, "load"));
  Source source;
  source.text = Text::intern(text);
  if (!source.text) return reply;
  source.stylesheet =
      std::string(input.bytes(layout->stylesheet_at(), layout->stylesheet));
  source.element =
      std::string(input.bytes(layout->element_at(), layout->element));
  std::shared_ptr<const Local_Document> doc = Local_Document::open(source);
  if (!doc) return reply;
  documents_[r.id] = Entry{doc, hooks_ ? hooks_->hook(text, "render") : ""};
  reply.kind = hp::Reply_Kind::done;
  reply.width = doc->extent().width;
  reply.height = doc->extent().height;
  return reply;
}

hp::Reply Request_Server::render_(const hp::Request &r, int fd) {
  hp::Reply reply = reply_of(hp::Reply_Kind::failed);
  auto it = documents_.find(r.id);
  const size_t bytes = hp::render_bytes(r);
  if (it == documents_.end() || bytes == 0) return reply;
  const Block_Mappings::Mapping *block = blocks_.map(r.block, fd, bytes);
  if (!block) return reply;
  std::memset(block->data, 0, bytes);
  std::unique_ptr<Raster> raster =
      Raster::borrow(block->data, block->size, r.width, r.height, [] {});
  if (!raster) return reply;
  if (hooks_) hooks_->run(it->second.render_hook);
  if (it->second.document->render_into(*raster))
    reply.kind = hp::Reply_Kind::done;
  return reply;
}

hp::Reply Request_Server::probe_(const hp::Request &r, int fd) const {
  hp::Reply reply = reply_of(hp::Reply_Kind::failed);
  if (!hooks_) return reply;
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
  reply.succeeded = hooks_->probe(args);
  return reply;
}

bool Request_Server::handle(const hp::Request &r, int fd, hp::Reply *reply) {
  *reply = reply_of(hp::Reply_Kind::failed);
  switch (r.kind) {
  case hp::Request_Kind::load:
    if (fd >= 0) *reply = load_(r, fd);
    break;
  case hp::Request_Kind::render:
    if (fd >= 0) *reply = render_(r, fd);
    break;
  case hp::Request_Kind::forget: documents_.erase(r.id); return false;
  case hp::Request_Kind::budget:
    Parsed_Cache::shared().budget(static_cast<size_t>(r.budget));
    return false;
  case hp::Request_Kind::probe:
    if (fd >= 0) *reply = probe_(r, fd);
    break;
  case hp::Request_Kind::forget_block: blocks_.forget(r.block); return false;
  }
  // An unknown kind is answered as failed.
  reply->sequence = r.sequence;
  return true;
}

void Request_Server::serve() {
  for (;;) {
    hp::Request r;
    int fd = -1;
    const Packet got = receive_packet(socket_, &r, sizeof r, &fd);
    if (got == Packet::closed || got == Packet::failed) return;
    if (got == Packet::malformed) continue;
    hp::Reply reply;
    const bool answer = handle(r, fd, &reply);
    if (fd >= 0) close(fd);
    if (answer && !send_packet(socket_, &reply, sizeof reply, -1)) return;
  }
}

}  // namespace vantrel
