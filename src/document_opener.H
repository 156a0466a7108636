//
// Where an image's documents are parsed and rendered: in this process, or
// in the render helper when the image is isolated. Internal to the library.
//

#ifndef vantrel_document_opener_H
#define vantrel_document_opener_H

#include "document/document.H"

#include <cstddef>
#include <memory>

namespace vantrel {

/// Whether this build can isolate documents (VANTREL_ISOLATION).
bool isolation_available();

/// The opener of isolated documents (in the render helper) or of
/// in-process ones. Without isolation in the build, always the latter.
const Opener &document_opener(bool isolated);

/// load_document() and open_document() with the opener for isolated.
std::shared_ptr<const Document> load_document(const char *bytes, size_t len,
                                              bool isolated);
std::shared_ptr<const Document> open_document(const Source &source,
                                              bool isolated);

}  // namespace vantrel

#endif
