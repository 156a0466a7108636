//
// A skin's drawing: its text, the attributes of its elements, and renders
// of one element, recoloured and stretched, into rasters. Internal to the
// library; knows nothing of FLTK.
//

#ifndef vantrel_skin_sheet_H
#define vantrel_skin_sheet_H

#include "document/parsed.H"
#include "document/raster.H"
#include "skin/markup.H"
#include "skin/nine_slice.H"

#include <cairo.h>

typedef struct _RsvgHandle RsvgHandle;

#include <list>
#include <map>
#include <memory>
#include <string>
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

/// A skin's drawing, parsed once per colour it is drawn in: librsvg's
/// first look at an element's geometry costs a pass over the whole
/// document, later ones little, so one parse serves every element.
class Skin_Sheet {
  std::string text_;  // the plain (inflated) SVG text
  Markup markup_;
  // Parses by colour (currentColor, 0xRRGGBB00), most recently used first:
  // a stylesheet cannot be taken back from a parse.
  struct Parse {
    unsigned rgb;
    RsvgHandle *handle;
  };
  std::list<Parse> parses_;
  // Elements' boxes (in their own units) by id; an empty box for an element
  // that has none.
  std::map<std::string, Extent> extents_;

  explicit Skin_Sheet(std::string text);
  Skin_Sheet(const Skin_Sheet &) = delete;
  Skin_Sheet &operator=(const Skin_Sheet &) = delete;
  RsvgHandle *handle_(unsigned rgb);

public:
  /// The most parses kept (colours drawn in recently).
  static constexpr size_t kept_parses = 8;

  /// A sheet from len bytes at bytes (SVG text, plain or gzip/zlib
  /// compressed); null when they do not inflate, do not parse as SVG, or
  /// their markup is not well formed.
  static std::unique_ptr<Skin_Sheet> load(const char *bytes, size_t len);
  ~Skin_Sheet();

  /// The root element's attributes.
  const Attributes &root() const { return markup_.root; }
  /// The ids of the elements, in order.
  std::vector<std::string> ids() const;
  /// The attributes of the element with that id; null when there is none.
  const Attributes *element(const std::string &id) const;

  /// The box of element id, in its own units (as librsvg lays it out on
  /// its own); false when it does not exist or its box is empty.
  bool extent(const std::string &id, Extent &box);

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
