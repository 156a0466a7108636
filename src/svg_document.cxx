//
// Loading and sharing documents.
//

#include "svg_document.H"

#include "svg_inflate.H"
#include "svg_local_document.H"
#include "svg_remote_document.H"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>

namespace vantrel {

namespace {

// Every open document by its source, so that images showing the same
// source share one. Never destroyed, as documents may be released during
// static destruction.
struct Document_Registry {
  using Key = std::tuple<const Text *, std::string, std::string, bool>;
  std::mutex mutex;
  std::map<Key, std::weak_ptr<const Document>> documents;

  static Document_Registry &get() {
    static Document_Registry *registry = new Document_Registry;
    return *registry;
  }
};

std::shared_ptr<const Document> open_new(const Source &source, bool isolated) {
  if (isolated) return Remote_Document::open(source);
  return Local_Document::open(source);
}

}  // namespace

std::shared_ptr<const Document> open_document(const Source &source,
                                              bool isolated) {
  if (!source.text) return nullptr;
  Document_Registry &registry = Document_Registry::get();
  const Document_Registry::Key key(source.text.get(), source.stylesheet,
                                   source.element, isolated);
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.documents.find(key);
    if (it != registry.documents.end()) {
      if (std::shared_ptr<const Document> doc = it->second.lock()) return doc;
      registry.documents.erase(it);
    }
  }
  // Parsing happens outside the lock; should two callers open the same
  // source at once, the second one's document replaces the first in the
  // registry, and both work.
  std::shared_ptr<const Document> doc;
  try {
    doc = open_new(source, isolated);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  if (!doc) return nullptr;
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Expired entries are swept here, so the registry never outgrows the
  // documents alive.
  for (auto it = registry.documents.begin(); it != registry.documents.end();)
    it = it->second.expired() ? registry.documents.erase(it) : std::next(it);
  registry.documents[key] = doc;
  return doc;
}

std::shared_ptr<const Document> load_document(const char *bytes, size_t len,
                                              bool isolated) {
  if (!bytes && len) return nullptr;
  Inflation inflation = inflate_stream(bytes, len);
  std::string_view text(bytes ? bytes : "", len);
  switch (inflation.kind) {
  case Inflation::Kind::refused: return nullptr;
  case Inflation::Kind::inflated:
    // An inflated document ends at its first NUL byte.
    text = std::string_view(inflation.text.get(),
                            std::strlen(inflation.text.get()));
    break;
  case Inflation::Kind::not_compressed:
    text = text.substr(0, text.find('\0'));
    break;
  }
  try {
    Source source;
    source.text = Text::intern(text);
    return open_document(source, isolated);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

}  // namespace vantrel
