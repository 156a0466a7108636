//
// The bounded cache of skin rasters.
//

#include "skin/raster_cache.H"

#include <functional>

namespace vantrel {

size_t Raster_Key_Hash::operator()(const Raster_Key &k) const {
  size_t h = std::hash<unsigned long>()(k.skin);
  const auto mix = [&h](size_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  };
  mix(size_t(k.slot));
  mix(size_t(k.w) << 16 ^ size_t(k.h));
  mix(size_t(k.dw) << 16 ^ size_t(k.dh));
  mix(k.rgb);
  mix(size_t(k.turn));
  return h;
}

Box_Cache &Box_Cache::shared() {
  // Never destroyed: skins kept in statics forget their rasters at exit,
  // after statics made later than them (this one) would be gone.
  static Box_Cache *cache = new Box_Cache;
  return *cache;
}

std::shared_ptr<Box_Raster> Box_Cache::find(const Raster_Key &key) {
  const auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->raster;
}

void Box_Cache::store(const Raster_Key &key,
                      std::shared_ptr<Box_Raster> raster) {
  ++renders_;
  const auto found = index_.find(key);
  if (found != index_.end()) {
    used_ -= found->second->raster->bytes();
    entries_.erase(found->second);
    index_.erase(found);
  }
  if (!raster || raster->bytes() > budget_) return;
  used_ += raster->bytes();
  entries_.push_front(Entry{key, std::move(raster)});
  index_[key] = entries_.begin();
  trim_();
}

void Box_Cache::forget(unsigned long skin) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->key.skin != skin) {
      ++it;
      continue;
    }
    used_ -= it->raster->bytes();
    index_.erase(it->key);
    it = entries_.erase(it);
  }
}

void Box_Cache::budget(size_t bytes) {
  budget_ = bytes;
  trim_();
}

void Box_Cache::trim_() {
  while (used_ > budget_ && !entries_.empty()) {
    used_ -= entries_.back().raster->bytes();
    index_.erase(entries_.back().key);
    entries_.pop_back();
  }
}

}  // namespace vantrel
