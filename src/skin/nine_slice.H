//
// Nine-slice arithmetic: which part of a box's drawing goes where in a
// raster of another size. Internal to the library.
//

#ifndef vantrel_skin_nine_slice_H
#define vantrel_skin_nine_slice_H

#include <vector>

namespace vantrel {

/// Widths of a drawing's fixed borders, in the drawing's units: corners keep
/// their size, edges stretch along themselves, the centre both ways.
struct Insets {
  double left = 0, top = 0, right = 0, bottom = 0;
};

/// One part of the drawing (source rectangle, in its units) and the pixels
/// of the raster it fills (destination, whole pixels, end exclusive).
struct Slice {
  double sx0, sy0, sx1, sy1;
  int dx0, dy0, dx1, dy1;
};

/// Whether insets suit a drawing of ew x eh units: none negative or
/// not finite, and the fixed borders leave some of the drawing to stretch.
bool insets_fit(const Insets &in, double ew, double eh);

/// Where the slices of a raster meet, in whole pixels: x[0] = 0, x[1] the
/// end of the left column, x[2] the start of the right one, x[3] the
/// width; the same down for y.
struct Slice_Edges {
  int x[4], y[4];
};

/// The edges of the slices of a raster of DW x DH pixels showing a drawing
/// at W x H units (so a unit is DW / W pixels across). Each corner is its
/// inset times that scale, rounded to whole pixels, so the slices meet on
/// pixel edges; corners of a raster too small for them shrink in
/// proportion. False when the insets do not fit or a size is not positive.
bool slice_edges(const Insets &in, double ew, double eh, int W, int H, int DW,
                 int DH, Slice_Edges &edges);

/// The slices of a drawing of ew x eh units cut at its insets and laid
/// between edges (the empty ones left out).
std::vector<Slice> slices_at(const Insets &in, double ew, double eh,
                             const Slice_Edges &edges);

/// The slices that fill a raster of DW x DH pixels showing a drawing of
/// ew x eh units at W x H units: slices_at() the slice_edges(). Empty when
/// the insets do not fit or a size is not positive.
std::vector<Slice> nine_slices(const Insets &in, double ew, double eh, int W,
                               int H, int DW, int DH);

}  // namespace vantrel

#endif  // vantrel_skin_nine_slice_H
