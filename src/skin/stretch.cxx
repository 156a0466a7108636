//
// Stretching a natural-size render of a box to any size.
//

#include "skin/stretch.H"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace vantrel {

namespace {

// One pixel of the result from two of the source along one axis:
// (a * (256 - w) + b * w + 128) / 256, channel by channel.
struct Tap {
  int a, b;
  unsigned w;  // 0..255; 0 copies a
};

// The taps of one axis: the borders copied, the middle stretched from the
// source's m pixels to the result's D, sampling at pixel centres and never
// reaching past the middle.
std::vector<Tap> taps(const int *from, const int *to) {
  std::vector<Tap> t(static_cast<size_t>(to[3]));
  for (int x = 0; x < to[1]; ++x) t[size_t(x)] = Tap{x, x, 0};
  const int D = to[2] - to[1], m = from[2] - from[1];
  for (int j = 0; j < D; ++j) {
    Tap tap{from[1] + j, from[1] + j, 0};
    if (D != m) {
      const double u =
          std::min(double(m - 1), std::max(0.0, (j + 0.5) * m / D - 0.5));
      const int i0 = int(std::floor(u));
      const long w = std::lround((u - i0) * 256);
      tap.a = from[1] + i0;
      if (w >= 256) {
        tap.a = tap.b = tap.a + 1;
      } else if (w > 0) {
        tap.b = tap.a + 1;
        tap.w = unsigned(w);
      } else {
        tap.b = tap.a;
      }
      if (tap.b >= from[2]) tap.a = tap.b = from[2] - 1, tap.w = 0;
    }
    t[size_t(to[1] + j)] = tap;
  }
  for (int x = to[2]; x < to[3]; ++x)
    t[size_t(x)] = Tap{from[2] + x - to[2], from[2] + x - to[2], 0};
  return t;
}

inline void blend(const unsigned char *a, const unsigned char *b, unsigned w,
                  unsigned char *out, size_t bytes) {
  const unsigned v = 256 - w;
  for (size_t i = 0; i < bytes; ++i)
    out[i] = static_cast<unsigned char>((a[i] * v + b[i] * w + 128) >> 8);
}

}  // namespace

int natural_middle(double ew, double left, double right, double scale) {
  // Eight pixels at least, so that a middle that does not change along
  // its axis shows it (uniform_middles()).
  const long m = std::lround((ew - left - right) * scale);
  return m < 8 ? 8 : int(std::min(m, long(Raster::max_side)));
}

Slice_Edges natural_edges(const Slice_Edges &box, int mw, int mh) {
  const int pr = box.x[3] - box.x[2], pb = box.y[3] - box.y[2];
  const int NW = box.x[1] + mw + pr, NH = box.y[1] + mh + pb;
  return Slice_Edges{{0, box.x[1], box.x[1] + mw, NW},
                     {0, box.y[1], box.y[1] + mh, NH}};
}

std::unique_ptr<Raster> stretch(const Raster &natural, const Slice_Edges &from,
                                const Slice_Edges &to) {
  return stretch(natural, from, to, 0, 0, to.x[3], to.y[3]);
}

std::unique_ptr<Raster> stretch(const Raster &natural, const Slice_Edges &from,
                                const Slice_Edges &to, int X, int Y, int W,
                                int H) {
  const int NW = from.x[3], NH = from.y[3], DW = to.x[3], DH = to.y[3];
  if (natural.width() != NW || natural.height() != NH || from.x[1] != to.x[1] ||
      from.y[1] != to.y[1] || NW - from.x[2] != DW - to.x[2] ||
      NH - from.y[2] != DH - to.y[2] || from.x[2] <= from.x[1] ||
      from.y[2] <= from.y[1] || X < 0 || Y < 0 || W <= 0 || H <= 0 ||
      X + W > DW || Y + H > DH || !Raster::allowed(W, H))
    return nullptr;
  std::unique_ptr<Raster> out = Raster::allocate(W, H);
  if (!out) return nullptr;
  try {
    const std::vector<Tap> across = taps(from.x, to.x);
    const std::vector<Tap> down = taps(from.y, to.y);
    // The natural rows stretched across, then the result's rows from them.
    const size_t row = size_t(W) * 4;
    std::vector<unsigned char> wide(row * size_t(NH));
    for (int y = 0; y < NH; ++y) {
      const unsigned char *src = natural.data() + size_t(y) * NW * 4;
      unsigned char *dst = wide.data() + size_t(y) * row;
      for (int x = 0; x < W; ++x) {
        const Tap &t = across[size_t(X + x)];
        if (t.w == 0)
          std::memcpy(dst + x * 4, src + t.a * 4, 4);
        else
          blend(src + t.a * 4, src + t.b * 4, t.w, dst + x * 4, 4);
      }
    }
    std::vector<bool> same_as_next(size_t(NH), false);
    for (int y = 0; y + 1 < NH; ++y)
      same_as_next[size_t(y)] =
          std::memcmp(wide.data() + size_t(y) * row,
                      wide.data() + size_t(y + 1) * row, row) == 0;
    for (int y = 0; y < H; ++y) {
      const Tap &t = down[size_t(Y + y)];
      unsigned char *dst = out->data() + size_t(y) * row;
      const unsigned char *a = wide.data() + size_t(t.a) * row;
      if (t.w == 0 || same_as_next[size_t(t.a)])
        std::memcpy(dst, a, row);
      else
        blend(a, wide.data() + size_t(t.b) * row, t.w, dst, row);
    }
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  return out;
}

bool solid_centre(const Raster &natural, const Slice_Edges &from,
                  unsigned char rgba[4]) {
  if (natural.width() != from.x[3] || natural.height() != from.y[3] ||
      from.x[2] <= from.x[1] || from.y[2] <= from.y[1])
    return false;
  const unsigned char *first =
      natural.data() + (size_t(from.y[1]) * natural.width() + from.x[1]) * 4;
  for (int y = from.y[1]; y < from.y[2]; ++y)
    for (int x = from.x[1]; x < from.x[2]; ++x)
      if (std::memcmp(natural.data() + (size_t(y) * natural.width() + x) * 4,
                      first, 4) != 0)
        return false;
  std::memcpy(rgba, first, 4);
  return true;
}

bool within_one_level(const Raster &a, const Raster &b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  const unsigned char *p = a.data(), *q = b.data();
  for (size_t i = 0, n = a.pixels() * 4; i < n; ++i)
    if (p[i] - q[i] > 1 || q[i] - p[i] > 1) return false;
  return true;
}

bool uniform_middles(const Raster &natural, const Slice_Edges &from) {
  const int W = natural.width(), H = natural.height();
  if (W != from.x[3] || H != from.y[3]) return false;
  const unsigned char *p = natural.data();
  const auto at = [p, W](int x, int y) { return p + (size_t(y) * W + x) * 4; };
  for (int y = 0; y < H; ++y)
    for (int x = from.x[1] + 1; x < from.x[2]; ++x)
      if (std::memcmp(at(x, y), at(from.x[1], y), 4) != 0) return false;
  for (int y = from.y[1] + 1; y < from.y[2]; ++y)
    if (std::memcmp(at(0, y), at(0, from.y[1]), size_t(W) * 4) != 0)
      return false;
  return true;
}

}  // namespace vantrel
