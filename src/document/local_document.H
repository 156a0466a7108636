//
// Documents parsed and rendered in this process. Internal to the library.
//

#ifndef vantrel_document_local_document_H
#define vantrel_document_local_document_H

#include "document.H"

namespace vantrel {

/// A document whose parsed form lives in this process's Parsed_Cache: it
/// is parsed again from its text whenever the cache has dropped it.
class Local_Document : public Document {
  using Document::Document;
  // The parse, from the cache or parsed again (then parsed_now is set and
  // the caller stores it back with its cost when done).
  std::shared_ptr<const Parsed> parsed_(bool &parsed_now, size_t &cost) const;

public:
  /// Parses the source; null when it does not parse. The parsed form goes
  /// into the cache as the most recently used entry.
  static std::shared_ptr<const Local_Document> open(const Source &source);
  ~Local_Document() override;

  bool isolated() const override { return false; }
  std::unique_ptr<Raster> render(int W, int H) const override;

  /// Renders into raster (width() x height() stretched to fill it).
  bool render_into(Raster &raster) const;

  /// The logical box of the element with the id id (no "#"), laid out on
  /// its own; false when there is none.
  bool element_extent(const std::string &id, Extent &box) const;
  /// Draws the element with the id id on its own, in its own units (its
  /// logical box, box, from 0, 0) through cr with whatever transform and
  /// clip cr carries: a document drawn in pieces. False when drawing fails.
  bool draw_element(cairo_t *cr, const std::string &id, Extent box) const;
};

/// The opener of Local_Documents.
const Opener &local_opener();

}  // namespace vantrel

#endif
