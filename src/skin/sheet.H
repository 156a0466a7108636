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

#include <list>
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

/// A skin's drawing, parsed once per element and colour when first drawn.
class Skin_Sheet {
  std::string text_;  // the plain (inflated) SVG text
  Markup markup_;
  // Parses of (element, colour), most recently used first: each colour
  // needs a parse of its own, as a stylesheet cannot be taken back.
  struct Parse {
    std::string id;
    unsigned rgb;
    std::shared_ptr<const Parsed> parsed;
  };
  std::list<Parse> parses_;

  explicit Skin_Sheet(std::string text);

public:
  /// The most parses kept.
  static constexpr size_t kept_parses = 24;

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

  /// The parse of element id with currentColor set to rgb (0xRRGGBB00);
  /// null when the element does not exist or has an empty box.
  std::shared_ptr<const Parsed> parse(const std::string &id, unsigned rgb);

  /// Renders element id in colour rgb into a new DW x DH raster of straight
  /// (not premultiplied) R, G, B, A bytes, piece by piece. Null when the
  /// element does not parse, the size is refused (Raster::allowed()) or
  /// drawing fails.
  std::unique_ptr<Raster> render(const std::string &id, unsigned rgb, int DW,
                                 int DH, const std::vector<Piece> &pieces);
};

}  // namespace vantrel

#endif  // vantrel_skin_sheet_H
