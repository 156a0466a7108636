//
// Interned document texts.
//

#include "text.H"

#include <zlib.h>

#include <functional>
#include <mutex>
#include <unordered_map>

namespace vantrel {

namespace {

// Texts shorter than this are kept as they are; deflating them saves too
// little to pay for the inflation at each parse.
const size_t compress_from = 1024;
// zlib's fastest level: SVG text shrinks 4 to 6 times at any level, and a
// document is deflated once per load.
const int compress_level = 1;

}  // namespace

// Every live Text by the hash of its text. Never destroyed, so that Texts
// released during static destruction still find it.
struct Text_Registry {
  std::mutex mutex;
  std::unordered_multimap<size_t, Text *> texts;

  static Text_Registry &get() {
    static Text_Registry *registry = new Text_Registry;
    return *registry;
  }
};

std::shared_ptr<const Text> Text::intern(std::string_view text) {
  const size_t hash = std::hash<std::string_view>()(text);
  std::string stored;
  bool compressed = false;
  if (text.size() >= compress_from) {
    uLongf size = compressBound(text.size());
    stored.resize(size);
    if (compress2(reinterpret_cast<Bytef *>(&stored[0]), &size,
                  reinterpret_cast<const Bytef *>(text.data()), text.size(),
                  compress_level) == Z_OK &&
        size <= text.size() / 4 * 3) {
      stored.resize(size);
      stored.shrink_to_fit();
      compressed = true;
    }
  }
  if (!compressed) stored.assign(text.data(), text.size());

  Text_Registry &registry = Text_Registry::get();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Equal texts are stored equally (same rule, same level), so comparing
  // the stored bytes compares the texts.
  auto range = registry.texts.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it) {
    Text *t = it->second;
    if (t->length_ == text.size() && t->compressed_ == compressed &&
        t->stored_ == stored) {
      // A Text whose last holder is letting go has no owner to share.
      std::shared_ptr<const Text> shared = t->weak_self_.lock();
      if (shared) return shared;
    }
  }
  std::shared_ptr<Text> t(
      new Text(std::move(stored), text.size(), hash, compressed));
  t->weak_self_ = t;
  registry.texts.emplace(hash, t.get());
  return t;
}

Text::~Text() {
  Text_Registry &registry = Text_Registry::get();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto range = registry.texts.equal_range(hash_);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == this) {
      registry.texts.erase(it);
      break;
    }
}

std::string_view Text::view(std::string &scratch) const {
  if (!compressed_) return stored_;
  scratch.resize(length_);
  uLongf size = length_;
  if (uncompress(reinterpret_cast<Bytef *>(&scratch[0]), &size,
                 reinterpret_cast<const Bytef *>(stored_.data()),
                 stored_.size()) != Z_OK ||
      size != length_)
    scratch.clear();
  return scratch;
}

}  // namespace vantrel
