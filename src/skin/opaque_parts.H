//
// A box's raster cut into parts drawn without blending (opaque) and parts
// blended (the soft corners and edges), so that the display server blends
// only where the box is see-through. Internal to the library; knows
// nothing of FLTK.
//

#ifndef vantrel_skin_opaque_parts_H
#define vantrel_skin_opaque_parts_H

#include "document/raster.H"
#include "skin/nine_slice.H"

#include <vector>

namespace vantrel {

/// One part of a box, in units from the box's top left corner; its pixels
/// are those k times as many of the raster.
struct Box_Part {
  int x, y, w, h;
  bool opaque;  ///< every pixel's alpha is 255
  bool solid;   ///< opaque and all one colour, rgb
  unsigned char rgb[3];
};

/// The parts of raster (a box of w x h units at k device pixels a unit,
/// cut at edges): four bands of whole units around the centre, and the
/// centre, each marked opaque when it is. Empty when the box is not drawn
/// in parts: k not whole, the bands leave no centre, the centre is not
/// opaque (one blended image is then as good) or smaller than
/// least_centre device pixels (each part costs the display a request,
/// which outweighs the blending saved on a small box).
constexpr long least_centre = 4096;

std::vector<Box_Part> opaque_parts(const Raster &raster,
                                   const Slice_Edges &edges, int w, int h);

}  // namespace vantrel

#endif  // vantrel_skin_opaque_parts_H
