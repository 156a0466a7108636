//
// An image's side of the raster cache: the keys of its entries, the
// look-up before a render and the store after one, and the intrinsic
// sizes of documents from files.
//

#include "image_cache.H"

#include "document/document.H"
#include "document/raster_cache.H"
#include "image_effects.H"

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

// The key of an image of source as look says, whatever its size: the
// source, stylesheet and element, the flattening and its colour, the
// effects.
Cache_Key image_key(const std::string &source, const Raster_Look &look) {
  Cache_Key key = key_of("raster", source);
  key.add(look.stylesheet)
      .add(look.element)
      .add(static_cast<long long>(look.flat ? 1 : 0))
      .add(static_cast<long long>(look.flat ? look.rgb : 0));
  if (look.effects) look.effects->add_to(key);
  return key;
}

// The key of its raster: the image's key and the size.
Cache_Key raster_key(const Cache_Key &image, const Raster_Look &look) {
  Cache_Key key = image;
  key.add(static_cast<long long>(look.width))
      .add(static_cast<long long>(look.height));
  return key;
}

}  // namespace

void raster_cache_on(bool on) { cache_state = on ? 1 : 0; }

bool raster_cache_on() {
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

void raster_cache_budget(size_t bytes) { raster_budget = bytes; }

size_t raster_cache_budget() { return raster_budget; }

bool Raster_Cache_Link::active() const {
  return used_ && raster_cache_on() && shared_store() != nullptr;
}

bool Raster_Cache_Link::known_size(const char *filename, int &pw, int &ph) {
  std::shared_ptr<Raster_Cache> store =
      raster_cache_on() ? shared_store() : nullptr;
  if (!store) return false;
  source_ = file_identity(filename);
  if (source_.empty()) return false;
  Cache_Entry known;
  if (!store->find(document_key(source_), known) || known.raster) return false;
  pw = round_size(known.width);
  ph = round_size(known.height);
  return pw > 0 && ph > 0;
}

// Nothing a helper answered is kept beyond its image and run: a helper taken
// over by one document could otherwise change how others look later.
void Raster_Cache_Link::learn_size(const Document &doc) {
  if (source_.empty() || doc.isolated() || doc.width() <= 0 ||
      doc.height() <= 0)
    return;
  std::shared_ptr<Raster_Cache> store =
      raster_cache_on() ? shared_store() : nullptr;
  if (store)
    store->store_later(document_key(source_), nullptr, 0, 0, doc.extent().width,
                       doc.extent().height);
}

// Finds the source's identity when first needed; false when it has none
// (a file that cannot be examined).
bool Raster_Cache_Link::identify_(const char *file, const Document *doc) {
  if (source_.empty()) {
    if (file)
      source_ = file_identity(file);
    else if (doc && doc->source().text)
      source_ = text_identity(*doc->source().text);
  }
  return !source_.empty();
}

std::unique_ptr<Raster> Raster_Cache_Link::find(const Raster_Look &look,
                                                const char *file,
                                                const Document *doc) {
  if (!identify_(file, doc)) return nullptr;
  std::shared_ptr<Raster_Cache> store = shared_store();
  const Cache_Key image = image_key(source_, look);
  Cache_Entry entry;
  if (!store || !store->find(raster_key(image, look), entry) || !entry.raster ||
      entry.raster->width() != look.width ||
      entry.raster->height() != look.height)
    return nullptr;
  // A size served counts among the sizes this image is drawn at.
  store->keeps(image, look.width, look.height);
  return std::move(entry.raster);
}

void Raster_Cache_Link::store(const Raster_Look &look,
                              const unsigned char *rgba, const char *file,
                              const Document *doc) {
  // A helper's render is never kept (see learn_size()).
  if (!doc || doc->isolated() || !identify_(file, doc)) return;
  std::shared_ptr<Raster_Cache> store = shared_store();
  const Cache_Key image = image_key(source_, look);
  if (store && store->keeps(image, look.width, look.height))
    store->store_later(raster_key(image, look), rgba, look.width, look.height,
                       0, 0);
}

}  // namespace vantrel
