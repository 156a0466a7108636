//
// Pixel conversion and flattening.
//
// Both run over every pixel of every render, so they are written to go at
// about the speed of copying the buffer: the conversion is a pure word
// swizzle, and blocks of pixels are tested for a partly transparent one
// with vector operations; only the vectors of such a block that hold one
// take the floating-point path, which is vectorised too.
//

#include "svg_pixels.H"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(VANTREL_PIXELS_NO_CLONES)
// Copies of each pass built for AVX2 and for AVX-512 (x86-64-v4) as well,
// one chosen when the program loads by what the processor has. The loops
// are forced inline into each copy, so that each is compiled for its own
// instruction set. The plain conversion gains nothing from AVX-512.
#define VANTREL_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#define VANTREL_CLONES_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define VANTREL_CLONES
#define VANTREL_CLONES_AVX2
#endif
#if defined(__GNUC__)
#define VANTREL_INLINE inline __attribute__((always_inline))
#else
#define VANTREL_INLINE inline
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VANTREL_LITTLE_ENDIAN 1
#else
#define VANTREL_LITTLE_ENDIAN 0
#endif

namespace vantrel {

namespace {

inline uint32_t load(const unsigned char *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void store(unsigned char *p, uint32_t v) { std::memcpy(p, &v, 4); }

// cairo's native-endian word A, R, G, B (alpha in the top byte) as a word
// holding the bytes R, G, B, A in memory.
inline uint32_t to_rgba(uint32_t v) {
#if VANTREL_LITTLE_ENDIAN
  // In memory a little-endian word reads B, G, R, A: swapping the bytes
  // holding R and B gives R, G, B, A.
  return (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
#else
  return (v << 8) | (v >> 24);
#endif
}

// How the flattening computes svg_flatten_channel()'s result
// ---------------------------------------------------------
// alpha1 = A / 255, alpha2 = 1 - alpha1 and q = bg * alpha2 are worked out
// in single precision, each with its one rounding, exactly as there. The
// fused multiply-add fmaf(channel, alpha1, q) is then computed without an
// FMA unit (without one std::fma is a library call): channel has 8
// significant bits and alpha1 24, so their product is exact in double;
// alpha1 >= 1/255 and q is 0 or >= 2^-9, so product and q are both
// multiples of 2^-32 below 2^9 and their sum (at most 41 bits) is exact in
// double too. The only rounding is the conversion of that sum to float, as
// in fmaf. The float is truncated toward zero and capped at 255.

// Flattens one R, G, B, A pixel if its alpha is partial.
inline void flatten_pixel(unsigned char *p, const unsigned char bg[3]) {
  const unsigned a = p[3];
  if (a == 0 || a == 255) return;
  const float alpha1 = static_cast<float>(a) / 255.0f;
  const float alpha2 = 1.0f - alpha1;
  for (int c = 0; c < 3; ++c) {
    const float q = static_cast<float>(bg[c]) * alpha2;
    const double exact = static_cast<double>(p[c]) * alpha1 + q;
    const int t = static_cast<int>(static_cast<float>(exact));
    p[c] = static_cast<unsigned char>(t > 255 ? 255 : t);
  }
  p[3] = 255;
}

#if VANTREL_LITTLE_ENDIAN && defined(__GNUC__)
#define VANTREL_VECTORS 1

// Vectors of eight lanes (a GCC and Clang extension, lowered to whatever
// vector unit the target has): eight pixels as words, or one channel of
// eight pixels.
typedef uint32_t u32x8 __attribute__((vector_size(32)));
typedef int32_t i32x8 __attribute__((vector_size(32)));
typedef float f32x8 __attribute__((vector_size(32)));
typedef double f64x8 __attribute__((vector_size(64)));

// Pixels per block of the fast loop.
const size_t block = 32;

// Adding 1 to the alpha byte, the top byte of a word before and after the
// conversion on a little-endian machine (the carry leaves the word), makes
// 0 and 255 into 1 and 0 and every partial alpha into 2 or more: an OR of
// such sums has a bit above the lowest exactly when one alpha is partial.
// (Vectors pass by reference: by value their calling convention would
// depend on the instruction set.)
VANTREL_INLINE bool any_partial(const u32x8 &sums) {
  uint64_t w[4];
  std::memcpy(w, &sums, sizeof w);
  return ((w[0] | w[1] | w[2] | w[3]) & 0xfe000000fe000000u) != 0;
}

// flatten_pixel() on eight R, G, B, A words at once.
VANTREL_INLINE void flatten_vector(u32x8 &v, const f32x8 bg[3]) {
  const i32x8 a = (i32x8)(v >> 24);
  const i32x8 partial = (a != 0) & (a != 255);  // all ones where partial
  const f32x8 alpha1 = __builtin_convertvector(a, f32x8) / 255.0f;
  const f32x8 alpha2 = 1.0f - alpha1;
  const f64x8 alpha1d = __builtin_convertvector(alpha1, f64x8);
  u32x8 out = u32x8{} + 0xff000000u;
  for (int c = 0; c < 3; ++c) {
    const f32x8 q = bg[c] * alpha2;
    const i32x8 channel = (i32x8)((v >> (8 * c)) & 0xffu);
    const f64x8 exact = __builtin_convertvector(channel, f64x8) * alpha1d +
                        __builtin_convertvector(q, f64x8);
    i32x8 t =
        __builtin_convertvector(__builtin_convertvector(exact, f32x8), i32x8);
    t = t > 255 ? i32x8{} + 255 : t;
    out |= (u32x8)t << (8 * c);
  }
  v = ((u32x8)partial & out) | (~(u32x8)partial & v);
}

// Converts (when Convert is set) and flattens one block of pixels: first
// the conversion, gathering the alpha test for the whole block; then, only
// when the block holds a partial pixel, the flattening of each vector that
// does.
template <bool Convert>
VANTREL_INLINE void block_pass(unsigned char *p, const f32x8 bg[3]) {
  u32x8 sums = {};
  for (size_t k = 0; k < block / 8; ++k) {
    u32x8 v;
    std::memcpy(&v, p + 32 * k, 32);
    sums |= v + 0x01000000u;
    if (Convert) {
      v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
      std::memcpy(p + 32 * k, &v, 32);
    }
  }
  if (!any_partial(sums)) return;
  for (size_t k = 0; k < block / 8; ++k) {
    u32x8 v;
    std::memcpy(&v, p + 32 * k, 32);
    const u32x8 s = v + 0x01000000u;
    if (!any_partial(s)) continue;
    flatten_vector(v, bg);
    std::memcpy(p + 32 * k, &v, 32);
  }
}
#else
#define VANTREL_VECTORS 0
#endif

// Converts (when Convert is set) and flattens npix pixels in one pass.
template <bool Convert>
VANTREL_INLINE void pass(unsigned char *buf, size_t npix, unsigned char bg_r,
                         unsigned char bg_g, unsigned char bg_b) {
  const unsigned char bg[3] = {bg_r, bg_g, bg_b};
  size_t i = 0;
#if VANTREL_VECTORS
  const f32x8 bgv[3] = {f32x8{} + static_cast<float>(bg_r),
                        f32x8{} + static_cast<float>(bg_g),
                        f32x8{} + static_cast<float>(bg_b)};
  for (; i + block <= npix; i += block) block_pass<Convert>(buf + 4 * i, bgv);
#endif
  for (; i < npix; ++i) {
    unsigned char *p = buf + 4 * i;
    if (Convert) store(p, to_rgba(load(p)));
    flatten_pixel(p, bg);
  }
}

}  // namespace

VANTREL_CLONES_AVX2
void svg_convert_pixels(unsigned char *buf, size_t npix) {
  // One word operation per pixel, which the compiler vectorises.
  for (size_t i = 0; i < npix; ++i)
    store(buf + 4 * i, to_rgba(load(buf + 4 * i)));
}

unsigned char svg_flatten_channel(unsigned char channel, unsigned char alpha,
                                  unsigned char bg) {
  const float alpha1 = static_cast<float>(alpha) / 255.0f;
  const float alpha2 = 1.0f - alpha1;
  const float q = static_cast<float>(bg) * alpha2;
  // One rounding for channel * alpha1 + q, as a fused multiply-add.
  const float v = std::fma(static_cast<float>(channel), alpha1, q);
  const int t = static_cast<int>(v);  // truncates toward zero; v >= 0
  return static_cast<unsigned char>(t > 255 ? 255 : t);
}

VANTREL_CLONES
void svg_flatten_pixels(unsigned char *buf, size_t npix, unsigned char bg_r,
                        unsigned char bg_g, unsigned char bg_b) {
  pass<false>(buf, npix, bg_r, bg_g, bg_b);
}

VANTREL_CLONES
void svg_convert_flatten_pixels(unsigned char *buf, size_t npix,
                                unsigned char bg_r, unsigned char bg_g,
                                unsigned char bg_b) {
  pass<true>(buf, npix, bg_r, bg_g, bg_b);
}

}  // namespace vantrel
