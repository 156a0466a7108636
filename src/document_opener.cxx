//
// Choosing between in-process and isolated documents.
//

#include "document_opener.H"

#include "document/local_document.H"
#if VANTREL_ISOLATION
#include "isolation/remote_document.H"
#endif

namespace vantrel {

bool isolation_available() { return VANTREL_ISOLATION != 0; }

const Opener &document_opener(bool isolated) {
#if VANTREL_ISOLATION
  if (isolated) return remote_opener();
#else
  (void)isolated;
#endif
  return local_opener();
}

std::shared_ptr<const Document> load_document(const char *bytes, size_t len,
                                              bool isolated) {
  return load_document(bytes, len, document_opener(isolated));
}

std::shared_ptr<const Document> open_document(const Source &source,
                                              bool isolated) {
  return open_document(source, document_opener(isolated));
}

}  // namespace vantrel
