//
// Pixel conversion and flattening.
//

#include "svg_pixels.H"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vantrel {

void svg_convert_pixels(unsigned char *buf, size_t npix) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // In memory a little-endian word reads B, G, R, A: swapping the bytes
  // holding R and B gives R, G, B, A. Written as one word operation so
  // the compiler can vectorise it.
  for (size_t i = 0; i < npix; ++i) {
    uint32_t v;
    std::memcpy(&v, buf + 4 * i, 4);
    v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
    std::memcpy(buf + 4 * i, &v, 4);
  }
#else
  for (size_t i = 0; i < npix; ++i) {
    unsigned char *p = buf + 4 * i;
    uint32_t v;
    std::memcpy(&v, p, 4);
    p[0] = static_cast<unsigned char>(v >> 16);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v);
    p[3] = static_cast<unsigned char>(v >> 24);
  }
#endif
}

namespace {

inline unsigned char flatten(unsigned char channel, float alpha1, float q) {
  // One rounding for channel * alpha1 + q, as a fused multiply-add.
  const float v = std::fma(static_cast<float>(channel), alpha1, q);
  const int t = static_cast<int>(v);  // truncates toward zero; v >= 0
  return static_cast<unsigned char>(t > 255 ? 255 : t);
}

} // namespace

unsigned char svg_flatten_channel(unsigned char channel, unsigned char alpha,
                                  unsigned char bg) {
  const float alpha1 = static_cast<float>(alpha) / 255.0f;
  const float alpha2 = 1.0f - alpha1;
  const float q = static_cast<float>(bg) * alpha2;
  return flatten(channel, alpha1, q);
}

void svg_flatten_pixels(unsigned char *buf, size_t npix, unsigned char bg_r,
                        unsigned char bg_g, unsigned char bg_b) {
  for (size_t i = 0; i < npix; ++i) {
    unsigned char *p = buf + 4 * i;
    const unsigned char a = p[3];
    if (a == 0 || a == 255) continue;
    const float alpha1 = static_cast<float>(a) / 255.0f;
    const float alpha2 = 1.0f - alpha1;
    p[0] = flatten(p[0], alpha1, static_cast<float>(bg_r) * alpha2);
    p[1] = flatten(p[1], alpha1, static_cast<float>(bg_g) * alpha2);
    p[2] = flatten(p[2], alpha1, static_cast<float>(bg_b) * alpha2);
    p[3] = 255;
  }
}

} // namespace vantrel
