//
// The process-wide cache of parsed documents.
//

#include "parsed_cache.H"

#include <cstdint>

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

size_t parse_cost(size_t text_length, size_t stylesheet_length) {
  const size_t bytes = text_length + stylesheet_length;
  // Saturates rather than wrapping: such a parse is never kept.
  if (bytes < text_length || bytes > SIZE_MAX / parse_cost_factor)
    return SIZE_MAX;
  return bytes * parse_cost_factor;
}

std::unique_ptr<Parsed> parse_with_cost(const char *text, size_t len,
                                        const std::string &css,
                                        const std::string &element,
                                        size_t *cost) {
  *cost = parse_cost(len, css.size());
  return Parsed::parse(text, len, css, element);
}

}  // namespace vantrel
