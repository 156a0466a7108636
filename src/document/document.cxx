//
// Loading and sharing documents.
//

#include "document.H"

#include "inflate.H"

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
  using Key =
      std::tuple<const Text *, std::string, std::string, const Opener *>;
  std::mutex mutex;
  std::map<Key, std::weak_ptr<const Document>> documents;

  static Document_Registry &get() {
    static Document_Registry *registry = new Document_Registry;
    return *registry;
  }
};

}  // namespace

std::shared_ptr<const Document> open_document(const Source &source,
                                              const Opener &opener) {
  if (!source.text) return nullptr;
  Document_Registry &registry = Document_Registry::get();
  const Document_Registry::Key key(source.text.get(), source.stylesheet,
                                   source.element, &opener);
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
    doc = opener.open(source);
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

std::shared_ptr<const Text> text_of(const char *bytes, size_t len) {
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
    return Text::intern(text);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

}  // namespace vantrel
