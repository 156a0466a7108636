//
// Documents parsed and rendered in the render helper process. Internal to
// the library.
//

#ifndef vantrel_isolation_remote_document_H
#define vantrel_isolation_remote_document_H

#include "document/document.H"

#include <cstdint>

namespace vantrel {

/// A document that lives in the render helper (see Helper_Client): a
/// document that crashes or hangs librsvg ends the helper, not the
/// program. Its rasters are shared memory that the helper rendered into.
class Remote_Document : public Document {
  uint64_t id_;  // the helper client's name for it

  Remote_Document(Source source, Extent extent, uint64_t id)
      : Document(std::move(source), extent), id_(id) {}

public:
  /// Parses the source in the helper; null when it does not parse, or the
  /// helper died or overran its time limit parsing it, or no helper runs.
  static std::shared_ptr<const Remote_Document> open(const Source &source);
  ~Remote_Document() override;

  bool isolated() const override { return true; }
  /// Null also when the helper died while rendering this document, now or
  /// before: such a document is never sent to a helper again.
  std::unique_ptr<Raster> render(int W, int H) const override;

  uint64_t id() const { return id_; }
};

/// The opener of Remote_Documents.
const Opener &remote_opener();

}  // namespace vantrel

#endif
