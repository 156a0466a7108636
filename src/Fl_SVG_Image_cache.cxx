//
// Fl_SVG_Image and the raster cache: the keys of an image's
// entries, the look-up before a render and the store after one.
//

#include "Fl_SVG_Image.H"

#include "color_value.H"
#include "document/document.H"
#include "document/raster_cache.H"
#include "pending_load.H"

#include <FL/Fl.H>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace vantrel {

namespace {

// -1 until raster_cache() is first asked or set: then the environment
// decides.
std::atomic<int> cache_state{-1};
std::atomic<size_t> raster_budget{Raster_Cache::default_budget};

std::shared_ptr<Raster_Cache> shared_store() {
  return Raster_Cache::shared(raster_budget);
}

// What every key of the cache starts with: the kind of entry and what
// draws the pixels (FLTK applies the colour effects).
Cache_Key key_of(const char *kind, const std::string &source) {
  Cache_Key key;
  key.add(std::string_view(kind))
      .add(std::string_view(renderer_versions()))
      .add(static_cast<long long>(Fl::api_version()))
      .add(std::string_view(source));
  return key;
}

// The entry holding a document's intrinsic size, for images of files.
Cache_Key document_key(const std::string &source) {
  return key_of("document", source);
}

}  // namespace

void Fl_SVG_Image::raster_cache(bool on) { cache_state = on ? 1 : 0; }

bool Fl_SVG_Image::raster_cache() {
  int state = cache_state.load();
  if (state < 0) {
    const char *env = std::getenv("VANTREL_RASTER_CACHE");
    state = env && std::strcmp(env, "0") == 0 ? 0 : 1;
    int unset = -1;
    cache_state.compare_exchange_strong(unset, state);
    state = cache_state.load();
  }
  return state == 1;
}

void Fl_SVG_Image::raster_cache_budget(size_t bytes) { raster_budget = bytes; }

size_t Fl_SVG_Image::raster_cache_budget() { return raster_budget; }

bool Fl_SVG_Image::cache_active_() const {
  return raster_cached_ && raster_cache() && shared_store() != nullptr;
}

// The file constructors' load: an image of a file whose document the
// cache knows waits, its size from the cache; any other is read and
// parsed now, and the cache learns its size.
void Fl_SVG_Image::load_file_cached_(const char *filename) {
  std::shared_ptr<Raster_Cache> store =
      raster_cache() ? shared_store() : nullptr;
  if (store) cache_source_ = file_identity(filename);
  if (!store || cache_source_.empty()) {
    take_(load_file(filename, std::string(), isolated_));
    return;
  }
  const Cache_Key key = document_key(cache_source_);
  Cache_Entry known;
  if (store->find(key, known) && !known.raster) {
    const int pw = round_size(known.width), ph = round_size(known.height);
    if (pw > 0 && ph > 0) {
      defer_known_(filename, pw, ph);
      d(4);
      ld(0);
      if (w() == 0) w(pw);
      if (h() == 0) h(ph);
      return;
    }
  }
  take_(load_file(filename, std::string(), isolated_));
  if (document_ && document_->width() > 0 && document_->height() > 0)
    store->store_later(key, nullptr, 0, 0, document_->extent().width,
                       document_->extent().height);
}

// The key of this image's raster at WP x HP: its source, stylesheet and
// element, the size, the flattening and its colour, and the effects. False
// when the source has no identity (a file that cannot be examined).
bool Fl_SVG_Image::raster_key_(int WP, int HP, bool flat, unsigned rgb,
                               Cache_Key &key) {
  if (cache_source_.empty()) {
    if (deferred_name_())
      cache_source_ = file_identity(deferred_name_());
    else if (document_ && document_->source().text)
      cache_source_ = text_identity(*document_->source().text);
    if (cache_source_.empty()) return false;
  }
  key = key_of("raster", cache_source_);
  key.add(std::string_view(stylesheet() ? stylesheet() : ""))
      .add(std::string_view(element() ? element() : ""))
      .add(static_cast<long long>(WP))
      .add(static_cast<long long>(HP))
      .add(static_cast<long long>(flat ? 1 : 0))
      .add(static_cast<long long>(flat ? rgb : 0));
  for (const effect_ &e : effects_)
    key.add(static_cast<long long>(e.desaturate ? 1 : 0))
        .add(static_cast<long long>(e.desaturate ? 0 : rgb_of(e.color)))
        .add(static_cast<double>(e.desaturate ? 0.0f : e.amount));
  return true;
}

// Whether the raster holds, or can be flattened in place into, what a
// render at WP x HP would give; or else the cache had it, which it now
// holds.
bool Fl_SVG_Image::from_cache_(int WP, int HP, bool flat) {
  const unsigned rgb = rgb_of(bgcolor_);
  if (serves_(WP, HP, flat, rgb)) return true;
  if (WP <= 0 || HP <= 0 || !has_document() || !cache_active_()) return false;
  Cache_Key key;
  if (!raster_key_(WP, HP, flat, rgb, key)) return false;
  std::shared_ptr<Raster_Cache> store = shared_store();
  Cache_Entry entry;
  if (!store || !store->find(key, entry) || !entry.raster ||
      entry.raster->width() != WP || entry.raster->height() != HP)
    return false;
  keep_(std::move(entry.raster), flat, rgb);
  return true;
}

// Stores the raster just rendered.
void Fl_SVG_Image::to_cache_() {
  if (!raster_ || !cache_active_()) return;
  const int WP = raster_->width(), HP = raster_->height();
  Cache_Key key;
  if (!raster_key_(WP, HP, raster_flat_, draw_rgb_, key)) return;
  if (std::shared_ptr<Raster_Cache> store = shared_store())
    store->store_later(key, raster_->data(), WP, HP, 0, 0);
}

}  // namespace vantrel
