//
// A skin's drawing: its text, the attributes of its elements, and renders
// of one element, recoloured and stretched, into rasters. Internal to the
// library; knows nothing of FLTK.
//

#ifndef vantrel_skin_sheet_H
#define vantrel_skin_sheet_H

#include "document/local_document.H"
#include "document/parsed.H"
#include "document/raster.H"
#include "document/text.H"
#include "skin/markup.H"
#include "skin/nine_slice.H"
#include "skin/stretch.H"

#include <cairo.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

/// One piece of a render: the pixels it may touch (a clip rectangle, whole
/// pixels) and the transform from the element's units to the raster's.
struct Piece {
  int x0, y0, x1, y1;
  cairo_matrix_t matrix;
};

/// The pieces of a nine-slice render.
std::vector<Piece> pieces_of(const std::vector<Slice> &slices);

/// An element's pieces rendered once at their natural size: the corners
/// as the boxes it serves have them, the middles at the scale.
struct Natural_Render {
  std::unique_ptr<Raster> raster;  ///< straight RGBA, cut at edges
  Slice_Edges edges;
  /// Whether boxes stretched from it come out within one level of renders
  /// at their sizes: true for slices that do not change along the axes
  /// they stretch along, or (tried once, on a box four times as large)
  /// change evenly, as a linear gradient does; false for an oval, or a
  /// curve that crosses into a stretched slice.
  bool stretches = false;
  /// Whether its middles are one colour all along the axes they stretch
  /// along (uniform_middles()): a box of any size is then its corners, its
  /// edges' middles repeated, and its centre.
  bool uniform = false;
  /// Whether its centre is one colour (then centre holds it, R, G, B, A):
  /// a stretched box's centre is then that colour all over.
  bool solid = false;
  unsigned char centre[4] = {0, 0, 0, 0};
};

/// A skin's drawing, one document of the document layer per colour it is
/// drawn in (the colour as the CSS `color` of a user stylesheet): the
/// parses live in the parse cache with every other document's, and one
/// parse serves every element drawn in that colour.
class Skin_Sheet {
  std::shared_ptr<const Text> text_;  // the plain (inflated) SVG text
  Markup markup_;
  // Documents by colour (currentColor, 0xRRGGBB00), most recently used
  // first: a stylesheet cannot be taken back from a parse.
  struct Colour_Document {
    unsigned rgb;
    std::shared_ptr<const Local_Document> document;
  };
  std::list<Colour_Document> documents_;
  // Elements' boxes (in their own units) by id; an empty box for an element
  // that has none.
  std::map<std::string, Extent> extents_;

  Skin_Sheet(std::shared_ptr<const Text> text, std::string_view plain);
  Skin_Sheet(const Skin_Sheet &) = delete;
  Skin_Sheet &operator=(const Skin_Sheet &) = delete;
  std::shared_ptr<const Local_Document> document_(unsigned rgb);

public:
  /// The most documents kept open (colours drawn in recently); their
  /// parses are kept or dropped by the parse cache.
  static constexpr size_t kept_documents = 8;

  /// A sheet from len bytes at bytes (SVG text, plain or gzip/zlib
  /// compressed); null when they do not inflate, do not parse as SVG, or
  /// their markup is not well formed.
  static std::unique_ptr<Skin_Sheet> load(const char *bytes, size_t len);

  /// The root element's attributes.
  const Attributes &root() const { return markup_.root; }
  /// The ids of the elements, in order.
  std::vector<std::string> ids() const;
  /// The attributes of the element with that id; null when there is none.
  const Attributes *element(const std::string &id) const;

  /// The box of element id, in its own units (as librsvg lays it out on
  /// its own); false when it does not exist or its box is empty.
  bool extent(const std::string &id, Extent &box);

  /// Renders the pieces of element id (drawn with insets slice, its box
  /// extent) at their natural size for boxes cut at to, with middles of
  /// mw x mh pixels (natural_middle()), and tries whether they stretch.
  /// Null when rendering fails.
  std::unique_ptr<Natural_Render> natural(const std::string &id, unsigned rgb,
                                          const Insets &slice, Extent extent,
                                          const Slice_Edges &to, int mw,
                                          int mh);

  /// The box of element id cut at to (whose corners natural has): stretched
  /// from natural when it stretches, else rendered at its size (rendered
  /// tells). Null when rendering fails or memory runs out.
  std::unique_ptr<Raster> box(const std::string &id, unsigned rgb,
                              const Insets &slice, Extent extent,
                              const Natural_Render &natural,
                              const Slice_Edges &to, bool &rendered);

  /// Renders element id, with currentColor rgb (0xRRGGBB00), into a new
  /// DW x DH raster of straight (not premultiplied) R, G, B, A bytes, piece
  /// by piece; each piece's transform maps the element's box (from 0, 0)
  /// to the raster. Null when the element has no box, the size is refused
  /// (Raster::allowed()) or drawing fails.
  std::unique_ptr<Raster> render(const std::string &id, unsigned rgb, int DW,
                                 int DH, const std::vector<Piece> &pieces);
};

}  // namespace vantrel

#endif  // vantrel_skin_sheet_H
