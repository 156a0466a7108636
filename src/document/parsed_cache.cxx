//
// The process-wide cache of parsed documents.
//

#include "parsed_cache.H"

#include <malloc.h>

namespace vantrel {

Parsed_Cache &Parsed_Cache::shared() {
  // Never destroyed: documents released during static destruction still
  // find it.
  static Parsed_Cache *cache = new Parsed_Cache;
  return *cache;
}

std::shared_ptr<const Parsed> Parsed_Cache::find(const Document *owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = index_.find(owner);
  if (it == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->parsed;
}

void Parsed_Cache::store(const Document *owner,
                         std::shared_ptr<const Parsed> parsed, size_t cost) {
  std::shared_ptr<const Parsed> dropped;  // released after the lock
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = index_.find(owner);
    if (it != index_.end()) {
      used_ -= it->second->cost;
      dropped = std::move(it->second->parsed);
      entries_.erase(it->second);
      index_.erase(it);
    }
    if (cost > budget_) return;
    entries_.push_front(Entry{owner, std::move(parsed), cost});
    index_[owner] = entries_.begin();
    used_ += cost;
  }
  trim_();
}

void Parsed_Cache::forget(const Document *owner) {
  std::shared_ptr<const Parsed> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = index_.find(owner);
  if (it == index_.end()) return;
  used_ -= it->second->cost;
  dropped = std::move(it->second->parsed);
  entries_.erase(it->second);
  index_.erase(it);
}

void Parsed_Cache::trim_() {
  std::list<Entry> dropped;  // released after the lock
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (used_ > budget_ && !entries_.empty()) {
      auto last = std::prev(entries_.end());
      used_ -= last->cost;
      index_.erase(last->owner);
      dropped.splice(dropped.end(), entries_, last);
    }
  }
}

void Parsed_Cache::budget(size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    budget_ = bytes;
  }
  trim_();
}

size_t Parsed_Cache::budget() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return budget_;
}

size_t Parsed_Cache::used() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return used_;
}

size_t Parsed_Cache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

namespace {

size_t heap_in_use() {
  // glibc sets its allocator up at the first call when nothing else has (as
  // under a sanitizer, which replaces malloc), and that set-up must not run
  // in two threads at once: the first call is made once, guarded.
  static const bool set_up = (mallinfo2(), true);
  (void)set_up;
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace

std::unique_ptr<Parsed> parse_measured(const char *text, size_t len,
                                       const std::string &css,
                                       const std::string &element,
                                       size_t *cost) {
  const size_t before = heap_in_use();
  std::unique_ptr<Parsed> parsed = Parsed::parse(text, len, css, element);
  const size_t after = heap_in_use();
  const size_t grown = after > before ? after - before : 0;
  *cost = grown > len ? grown : len;
  return parsed;
}

}  // namespace vantrel
