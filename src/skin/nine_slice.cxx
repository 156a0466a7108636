//
// Nine-slice arithmetic.
//

#include "skin/nine_slice.H"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

bool usable(double v) { return std::isfinite(v) && v >= 0; }

// The pixel sizes of the two fixed borders of one axis of D pixels: each
// border of a units times the scale, rounded; shrunk in proportion when
// they would not leave at least nothing between them.
void borders(double a, double b, double scale, int D, int &pa, int &pb) {
  // Neither wider than the axis, so that both round within an int.
  pa = static_cast<int>(std::lround(std::min(a * scale, double(D))));
  pb = static_cast<int>(std::lround(std::min(b * scale, double(D))));
  if (static_cast<long long>(pa) + pb > D) {
    pa = static_cast<int>(std::floor(D * a / (a + b)));
    pb = D - pa;
  }
}

}  // namespace

bool insets_fit(const Insets &in, double ew, double eh) {
  if (!usable(in.left) || !usable(in.top) || !usable(in.right) ||
      !usable(in.bottom) || !(ew > 0) || !(eh > 0) || !std::isfinite(ew) ||
      !std::isfinite(eh))
    return false;
  return in.left + in.right < ew && in.top + in.bottom < eh;
}

bool slice_edges(const Insets &in, double ew, double eh, int W, int H, int DW,
                 int DH, Slice_Edges &edges) {
  if (W <= 0 || H <= 0 || DW <= 0 || DH <= 0 || !insets_fit(in, ew, eh))
    return false;
  int pl = 0, pr = 0, pt = 0, pb = 0;
  borders(in.left, in.right, double(DW) / W, DW, pl, pr);
  borders(in.top, in.bottom, double(DH) / H, DH, pt, pb);
  edges = Slice_Edges{{0, pl, DW - pr, DW}, {0, pt, DH - pb, DH}};
  return true;
}

std::vector<Slice> slices_at(const Insets &in, double ew, double eh,
                             const Slice_Edges &edges) {
  std::vector<Slice> slices;
  const double sx[4] = {0, in.left, ew - in.right, ew};
  const double sy[4] = {0, in.top, eh - in.bottom, eh};
  const int *dx = edges.x, *dy = edges.y;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (dx[col + 1] <= dx[col] || dy[row + 1] <= dy[row]) continue;
      if (sx[col + 1] <= sx[col] || sy[row + 1] <= sy[row]) continue;
      slices.push_back(Slice{sx[col], sy[row], sx[col + 1], sy[row + 1],
                             dx[col], dy[row], dx[col + 1], dy[row + 1]});
    }
  }
  return slices;
}

std::vector<Slice> nine_slices(const Insets &in, double ew, double eh, int W,
                               int H, int DW, int DH) {
  Slice_Edges edges;
  if (!slice_edges(in, ew, eh, W, H, DW, DH, edges)) return {};
  return slices_at(in, ew, eh, edges);
}

}  // namespace vantrel
