//
// Cutting a box's raster into opaque and blended parts.
//

#include "skin/opaque_parts.H"

#include <cstring>

namespace vantrel {

namespace {

// Whether the part's pixels are all opaque, and all one colour.
void classify(const Raster &raster, int k, Box_Part &part) {
  const int W = raster.width();
  const unsigned char *p = raster.data();
  const unsigned char *first = p + (size_t(part.y) * k * W + part.x * k) * 4;
  part.opaque = part.solid = true;
  // The first transparent or translucent pixel ends both loops, since such a part counts as
  // neither opaque nor solid.
  for (int y = part.y * k; y < (part.y + part.h) * k && part.opaque; ++y)
    for (int x = part.x * k; x < (part.x + part.w) * k; ++x) {
      const unsigned char *q = p + (size_t(y) * W + x) * 4;
      if (q[3] != 255) {
        part.opaque = part.solid = false;
        break;
      }
      if (part.solid && std::memcmp(q, first, 3) != 0) part.solid = false;
    }
  // Copied whatever the outcome, so rgb describes the whole part only when solid is set.
  std::memcpy(part.rgb, first, 3);
}

}  // namespace

std::vector<Box_Part> opaque_parts(const Raster &raster,
                                   const Slice_Edges &edges, int w, int h) {
  const int DW = raster.width(), DH = raster.height();
  // The raster must be exactly the size the edges describe, and the same whole number k of pixels
  // per unit on both axes.
  if (w <= 0 || h <= 0 || DW != edges.x[3] || DH != edges.y[3] || DW % w != 0 ||
      DH % h != 0 || DW / w != DH / h)
    return {};
  const int k = DW / w;
  // Borders round up to whole units, so that no border pixel falls in the centre: with k = 2, an
  // edge at pixel 5 gives l = 3, and the centre starts at pixel 6.
  const int l = (edges.x[1] + k - 1) / k, r = (DW - edges.x[2] + k - 1) / k;
  const int t = (edges.y[1] + k - 1) / k, b = (DH - edges.y[2] + k - 1) / k;
  if (l + r >= w || t + b >= h ||
      long(w - l - r) * (h - t - b) * k * k < least_centre)
    return {};
  Box_Part centre{l, t, w - l - r, h - t - b, false, false, {0, 0, 0}};
  classify(raster, k, centre);
  if (!centre.opaque) return {};
  std::vector<Box_Part> parts;
  // Top and bottom span the full width and the sides fill the height between, so bands and centre
  // cover the box without overlap.
  const Box_Part bands[4] = {{0, 0, w, t, false, false, {0, 0, 0}},
                             {0, h - b, w, b, false, false, {0, 0, 0}},
                             {0, t, l, h - t - b, false, false, {0, 0, 0}},
                             {w - r, t, r, h - t - b, false, false, {0, 0, 0}}};
  for (Box_Part band : bands) {
    // classify() reads a part's first pixel before looping, so empty bands must not reach it.
    if (band.w <= 0 || band.h <= 0) continue;
    classify(raster, k, band);
    parts.push_back(band);
  }
  parts.push_back(centre);
  return parts;
}

}  // namespace vantrel
