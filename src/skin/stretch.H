//
// A box of any size made from one render of its element at its natural
// size: the corners copied, the edges and the centre stretched along their
// axes. Internal to the library; knows nothing of FLTK.
//

#ifndef vantrel_skin_stretch_H
#define vantrel_skin_stretch_H

#include "document/raster.H"
#include "skin/nine_slice.H"

#include <memory>

namespace vantrel {

/// The middle of a natural render of a slice of ew units between fixed
/// borders left and right, in pixels at scale: at least eight.
int natural_middle(double ew, double left, double right, double scale);

/// The edges of the natural raster that serves a box cut at box: the same
/// corners, and middles of mw x mh pixels.
Slice_Edges natural_edges(const Slice_Edges &box, int mw, int mh);

/// A new raster cut at to, from natural (four bytes a pixel, cut at from,
/// with the same corners as to): the corners copied, each edge and the
/// centre stretched along its axes by linear interpolation between the
/// centres of natural's pixels (so a slice that does not change along an
/// axis comes out exactly as a render at the size would draw it). Null
/// when to is not Raster::allowed(), the corners differ, or memory runs
/// out.
std::unique_ptr<Raster> stretch(const Raster &natural, const Slice_Edges &from,
                                const Slice_Edges &to);

/// The part (X, Y, W, H) of what stretch() makes, on its own.
std::unique_ptr<Raster> stretch(const Raster &natural, const Slice_Edges &from,
                                const Slice_Edges &to, int X, int Y, int W,
                                int H);

/// Whether every pixel of the centre of natural (cut at from) is the same;
/// rgba gets it.
bool solid_centre(const Raster &natural, const Slice_Edges &from,
                  unsigned char rgba[4]);

/// Whether the middles of natural (cut at from) are the same all along the
/// axes they stretch along: every edge and the centre one colour across
/// (or down) their middle. Such a raster stretches into what a render at
/// any size draws.
bool uniform_middles(const Raster &natural, const Slice_Edges &from);

/// Whether two rasters of the same size differ by at most one in every
/// byte.
bool within_one_level(const Raster &a, const Raster &b);

}  // namespace vantrel

#endif  // vantrel_skin_stretch_H
