//
// Pixel conversion, flattening and un-premultiplication.
//
// They run over every pixel of every render, so they are written to go at
// about the speed of copying the buffer: the conversion is a pure word
// swizzle, and blocks of pixels are tested for a partly transparent one
// with vector operations; only the blocks that hold one are flattened (in
// vectorised integer arithmetic) or un-premultiplied (in vectorised single
// precision, which gives the exact integer quotient, see below).
//
// The loops are written once, forced inline into a copy of each pass per
// instruction set (baseline, and on x86-64 AVX2 and AVX-512), so that each
// copy is compiled for its own. The first call chooses the fastest copy the
// processor can run. bench/bench_pixels.cxx times each copy (on the sample
// scene AVX2 and AVX-512 come out about even; with every pixel partial,
// AVX-512 un-premultiplies about a tenth faster).
//

#include "pixels.H"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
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

VANTREL_INLINE uint32_t load(const unsigned char *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

VANTREL_INLINE void store(unsigned char *p, uint32_t v) {
  std::memcpy(p, &v, 4);
}

// cairo's native-endian word A, R, G, B (alpha in the top byte) as a word
// holding the bytes R, G, B, A in memory.
VANTREL_INLINE uint32_t to_rgba(uint32_t v) {
#if VANTREL_LITTLE_ENDIAN
  // In memory a little-endian word reads B, G, R, A: swapping the bytes
  // holding R and B gives R, G, B, A.
  return (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
#else
  return (v << 8) | (v >> 24);
#endif
}

// The flattening: cairo's colour bytes are premultiplied, so a partly
// transparent pixel over an opaque background is channel + bg * (255 - A)
// / 255, with the product divided by 255 as pixman's OVER operator divides
// it (t = bg * (255 - A) + 128; (t + (t >> 8)) >> 8). Valid premultiplied
// pixels (channel <= A) never pass 255; others are capped there.
VANTREL_INLINE unsigned over_channel(unsigned channel, unsigned bg,
                                     unsigned inverse_alpha) {
  const unsigned t = bg * inverse_alpha + 128;
  const unsigned v = channel + ((t + (t >> 8)) >> 8);
  return v > 255 ? 255 : v;
}

// Flattens one R, G, B, A pixel if its alpha is partial.
VANTREL_INLINE void flatten_pixel(unsigned char *p, const unsigned char bg[3]) {
  const unsigned a = p[3];
  if (a == 0 || a == 255) return;
  for (int c = 0; c < 3; ++c)
    p[c] = static_cast<unsigned char>(over_channel(p[c], bg[c], 255 - a));
  p[3] = 255;
}

// The un-premultiplication: (c * 255 + A / 2) / A for 0 < A < 255 in
// integers, capped at 255, with one division a pixel, in single precision:
//  - a byte c above A would give more than 255, and c = A gives 255, so c
//    is first lowered to A;
//  - with n = c * 255 + A / 2 = q * A + r (0 <= r < A), the quotient q is
//    also the integer part of X = (2n + 1) / (2A) = q + (2r + 1) / (2A),
//    and 2n + 1 = c * 510 + (A | 1);
//  - X is at least 1 / (2A) >= 1 / 510 away from every integer, and below
//    256. It is computed as c * s + t with s = 510 * r, t = (A | 1) * r and
//    r = 1 / (2A), five operations each off by at most one part in 2^24
//    (one rounding, in any rounding mode twice that): the result is within
//    256 * 5 * 2^-23 < 1.6e-4 of X, so truncating it gives q. A fused
//    multiply-add only takes a rounding away; a reciprocal estimate in
//    place of the division (which only options such as -mrecip allow)
//    would not be exact.
// A = 255 gives q = c, so opaque pixels come through the same arithmetic
// unchanged, and alpha 0 is computed as 255. tests/test_pixel_passes.cxx
// checks every (c, A) against the integer division in every copy. (A table
// of integer reciprocals was a quarter to a third slower with every pixel
// partial: vectors have no cheap table look-up.)

// One colour byte c of a pixel whose alpha a is 1 to 255.
VANTREL_INLINE unsigned unpremultiply(unsigned c, unsigned a) {
  const float r = 1.0f / static_cast<float>(2 * a);
  const float x = static_cast<float>(c < a ? c : a) * (510 * r) +
                  static_cast<float>(a | 1) * r;
  return static_cast<unsigned>(x);
}

// Un-premultiplies one R, G, B, A pixel if its alpha is partial.
VANTREL_INLINE void unpremultiply_pixel(unsigned char *p) {
  const unsigned a = p[3];
  if (a == 0 || a == 255) return;
  for (int c = 0; c < 3; ++c)
    p[c] = static_cast<unsigned char>(unpremultiply(p[c], a));
}

#if VANTREL_LITTLE_ENDIAN && defined(__GNUC__)
#define VANTREL_VECTORS 1

// Vectors of eight lanes (a GCC and Clang extension, lowered to whatever
// vector unit the target has): eight pixels as words.
typedef uint32_t u32x8 __attribute__((vector_size(32)));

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

// The same eight words seen as sixteen 16-bit fields, two a pixel.
typedef uint16_t u16x16 __attribute__((vector_size(32)));

// The background in the layout of the pixel fields below: (R, B) and
// (G, 255) for every pixel. The 255 beside G turns the alpha into
// A + (255 - A) = 255 in the same steps.
struct Background_Fields {
  u16x16 rb, ga;
};

// over_channel() on every 16-bit field at once, in place: each field x
// becomes x + bg * inverse / 255 (pixman's rounding), capped at 255. A
// product is at most 255 * 255, so it fits its field.
VANTREL_INLINE void over_fields(u32x8 &fields, const u16x16 &bg,
                                const u16x16 &inverse) {
  u16x16 t = bg * inverse + 128;
  t = (t + (t >> 8)) >> 8;
  u16x16 sum = (u16x16)fields + t;
  sum = sum > 255 ? u16x16{} + 255 : sum;
  fields = (u32x8)sum;
}

// flatten_pixel() on eight R, G, B, A words at once. An opaque pixel has
// inverse alpha 0 and comes out unchanged; a clear one is given inverse
// alpha 0 too, so it stays as it is.
VANTREL_INLINE void flatten_vector(u32x8 &v, const Background_Fields &bg) {
  u32x8 rb = v & 0x00ff00ffu, ga = (v >> 8) & 0x00ff00ffu;
  // Each pixel's alpha in both of its fields.
  const u16x16 fields = (u16x16)ga;
  const u16x16 a = __builtin_shufflevector(fields, fields, 1, 1, 3, 3, 5, 5, 7,
                                           7, 9, 9, 11, 11, 13, 13, 15, 15);
  const u16x16 inverse = ~(u16x16)(a == 0) & (255 - a);
  over_fields(rb, bg.rb, inverse);
  over_fields(ga, bg.ga, inverse);
  v = rb | (ga << 8);
}

typedef int32_t i32x8 __attribute__((vector_size(32)));
typedef float f32x8 __attribute__((vector_size(32)));

typedef uint8_t u8x32 __attribute__((vector_size(32)));

// to_rgba() on eight words, in place: with Shuffle as a byte shuffle, one
// instruction from SSSE3 on (SSE2 has none, and the compilers' stand-in is
// many times slower than the masks and shifts).
template <bool Shuffle> VANTREL_INLINE void convert_vector(u32x8 &v) {
  if (Shuffle) {
    const u8x32 b = (u8x32)v;
    v = (u32x8)__builtin_shufflevector(
        b, b, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 18, 17, 16,
        19, 22, 21, 20, 23, 26, 25, 24, 27, 30, 29, 28, 31);
  } else {
    v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
  }
}

// unpremultiply_pixel() on eight words, R, G, B, A or (when Convert is set)
// cairo's, into R, G, B, A words; alpha 0 is taken as 255 so that clear and
// opaque pixels come through unchanged. The arithmetic of unpremultiply(),
// lane by lane (whole numbers below 2^24 convert to float exactly).
template <bool Convert> VANTREL_INLINE void unpremultiply_vector(u32x8 &v) {
  const u32x8 a = v >> 24;
  const u32x8 alpha = a | ((u32x8)(a == 0) & 255);
  const f32x8 r = 1.0f / __builtin_convertvector((i32x8)(alpha * 2), f32x8);
  const f32x8 s = 510 * r;
  const f32x8 t = __builtin_convertvector((i32x8)(alpha | 1), f32x8) * r;
  u32x8 out = v & 0xff000000u;
  for (int k = 0; k < 3; ++k) {
    // Channel k (R, G, B) of the output from its byte of the input.
    const int from = Convert ? 16 - 8 * k : 8 * k;
    u32x8 c = (v >> from) & 0xffu;
    c = c < alpha ? c : alpha;
    const f32x8 x = __builtin_convertvector((i32x8)c, f32x8) * s + t;
    out |= (u32x8) __builtin_convertvector(x, i32x8) << (8 * k);
  }
  v = out;
}
#else
#define VANTREL_VECTORS 0
#endif

// What a pass does to a partly transparent pixel, for a pixel and for a
// vector of eight.
class Flatten_Op {
  unsigned char bg_[3];
#if VANTREL_VECTORS
  Background_Fields fields_;
#endif

public:
  VANTREL_INLINE Flatten_Op(unsigned char r, unsigned char g, unsigned char b)
      : bg_{r, g, b}
#if VANTREL_VECTORS
        ,
        fields_{(u16x16)(u32x8{} + (r | uint32_t(b) << 16)),
                (u16x16)(u32x8{} + (g | 0xffu << 16))}
#endif
  {
  }
  VANTREL_INLINE void pixel(unsigned char *p) const { flatten_pixel(p, bg_); }
#if VANTREL_VECTORS
  // Eight R, G, B, A words or (when Convert is set) cairo's, converted as
  // convert_vector<Shuffle>() does.
  template <bool Convert, bool Shuffle>
  VANTREL_INLINE void vector(u32x8 &v) const {
    if (Convert) convert_vector<Shuffle>(v);
    flatten_vector(v, fields_);
  }
#endif
};

struct Unpremultiply_Op {
  VANTREL_INLINE void pixel(unsigned char *p) const { unpremultiply_pixel(p); }
#if VANTREL_VECTORS
  template <bool Convert, bool Shuffle>
  VANTREL_INLINE void vector(u32x8 &v) const {
    unpremultiply_vector<Convert>(v);
  }
#endif
};

#if VANTREL_VECTORS
// Converts (when Convert is set) and applies op to one block of pixels,
// held in registers: the alpha test for the whole block first; then, when
// the block holds a partial pixel, op on the whole block (converting as it
// goes; opaque and clear pixels come through unchanged), otherwise the
// bare conversion, if any. Shuffle: see convert_vector().
template <bool Convert, bool Shuffle, class Op>
VANTREL_INLINE void block_pass(unsigned char *p, const Op &op) {
  u32x8 v[block / 8];
  u32x8 sums = {};
#pragma GCC unroll 4
  for (size_t k = 0; k < block / 8; ++k) {
    std::memcpy(&v[k], p + 32 * k, 32);
    sums |= v[k] + 0x01000000u;
    if (Convert) {
      u32x8 w = v[k];
      convert_vector<Shuffle>(w);
      std::memcpy(p + 32 * k, &w, 32);
    }
  }
  if (!any_partial(sums)) return;
#pragma GCC unroll 4
  for (size_t k = 0; k < block / 8; ++k) {
    op.template vector<Convert, Shuffle>(v[k]);
    std::memcpy(p + 32 * k, &v[k], 32);
  }
}
#endif

// Converts (when Convert is set) and applies op to npix pixels in one pass.
// Shuffle: see convert_vector().
template <bool Convert, bool Shuffle, class Op>
VANTREL_INLINE void pass(unsigned char *buf, size_t npix, const Op &op) {
  size_t i = 0;
#if VANTREL_VECTORS
  for (; i + block <= npix; i += block)
    block_pass<Convert, Shuffle>(buf + 4 * i, op);
#endif
  for (; i < npix; ++i) {
    unsigned char *p = buf + 4 * i;
    if (Convert) store(p, to_rgba(load(p)));
    op.pixel(p);
  }
}

typedef void Pixels_fn(unsigned char *buf, size_t npix);
typedef void Flatten_fn(unsigned char *buf, size_t npix, unsigned char bg_r,
                        unsigned char bg_g, unsigned char bg_b);

// One copy of the passes.
struct Passes {
  Flatten_fn *convert_flatten;
  Pixels_fn *convert_unpremultiply;
};

// The passes built on pass() for one copy, named NAME_copy, each with the
// given attributes (the copy's target); shuffle: whether the target has a
// byte shuffle (see convert_vector()).
#define VANTREL_PASSES(copy, shuffle, attributes) \
  attributes void convert_flatten_##copy( \
      unsigned char *buf, size_t npix, unsigned char bg_r, unsigned char bg_g, \
      unsigned char bg_b) { \
    pass<true, shuffle>(buf, npix, Flatten_Op(bg_r, bg_g, bg_b)); \
  } \
  attributes void convert_unpremultiply_##copy(unsigned char *buf, \
                                               size_t npix) { \
    pass<true, shuffle>(buf, npix, Unpremultiply_Op()); \
  }

// The baseline copy, compiled for the compiler's default target.
VANTREL_PASSES(baseline, false, )

#if defined(__x86_64__) && defined(__GNUC__) && VANTREL_VECTORS
#define VANTREL_X86_COPIES 1

// The instruction sets of each x86-64 copy, listed once: a copy is
// compiled for exactly these (a target attribute made from the list) and
// chosen only on a processor that reports every one of them
// (__builtin_cpu_supports over the same list). Both compilers turn on the
// SSE levels and POPCNT with AVX2, so they are listed; the XSAVE and CRC32
// instructions that come with them are reached only through intrinsics,
// which this file does not use.
// clang-format off
#define VANTREL_AVX2_ISAS(first, next)                                      \
  first("popcnt") next("sse3") next("ssse3") next("sse4.1") next("sse4.2") \
  next("avx") next("avx2")
#define VANTREL_AVX512_ISAS(first, next)                                    \
  VANTREL_AVX2_ISAS(first, next)                                           \
  next("fma") next("avx512f") next("avx512vl") next("avx512bw")            \
  next("avx512dq")
// clang-format on

// clang turns F16C on with AVX-512 F as well, but its
// __builtin_cpu_supports has no name for it: CPUID leaf 1, ECX bit 29.
bool has_f16c() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
}

#define VANTREL_ISA_FIRST(name) name
#define VANTREL_ISA_NEXT(name) "," name
#define VANTREL_ISA_HAS(name) &&__builtin_cpu_supports(name)
#define VANTREL_TARGET(isas) \
  __attribute__((target(isas(VANTREL_ISA_FIRST, VANTREL_ISA_NEXT))))
#define VANTREL_SUPPORTED(isas) \
  (__builtin_cpu_init(), true isas(VANTREL_ISA_HAS, VANTREL_ISA_HAS))

VANTREL_PASSES(avx2, true, VANTREL_TARGET(VANTREL_AVX2_ISAS))
VANTREL_PASSES(avx512, true, VANTREL_TARGET(VANTREL_AVX512_ISAS))
#else
#define VANTREL_X86_COPIES 0
#endif

const Passes &passes_for(Pixel_isa isa) {
  static const Passes baseline = {convert_flatten_baseline,
                                  convert_unpremultiply_baseline};
#if VANTREL_X86_COPIES
  static const Passes avx2 = {convert_flatten_avx2, convert_unpremultiply_avx2};
  static const Passes avx512 = {convert_flatten_avx512,
                                convert_unpremultiply_avx512};
  if (pixel_isa_usable(isa)) {
    if (isa == Pixel_isa::avx2) return avx2;
    if (isa == Pixel_isa::avx512) return avx512;
  }
#else
  (void)isa;
#endif
  return baseline;
}

// The copy the plain passes run, chosen once (a function-local static is
// initialised once even when threads race to it).
const Passes &chosen() {
  static const Passes &passes = passes_for(pixel_isa());
  return passes;
}

}  // namespace

const char *pixel_isa_name(Pixel_isa isa) {
  switch (isa) {
  case Pixel_isa::baseline: return "baseline";
  case Pixel_isa::avx2: return "avx2";
  case Pixel_isa::avx512: return "avx512";
  }
  return "?";
}

bool pixel_isa_usable(Pixel_isa isa) {
  switch (isa) {
  case Pixel_isa::baseline: return true;
#if VANTREL_X86_COPIES
  case Pixel_isa::avx2: return VANTREL_SUPPORTED(VANTREL_AVX2_ISAS);
  case Pixel_isa::avx512:
    return VANTREL_SUPPORTED(VANTREL_AVX512_ISAS) && has_f16c();
#endif
  default: return false;
  }
}

Pixel_isa pixel_isa() {
  static const Pixel_isa best = [] {
    Pixel_isa isa = Pixel_isa::baseline;
    for (int i = 1; i < pixel_isa_count; ++i)
      if (pixel_isa_usable(static_cast<Pixel_isa>(i)))
        isa = static_cast<Pixel_isa>(i);
    return isa;
  }();
  return best;
}

void svg_convert_flatten_pixels(unsigned char *buf, size_t npix,
                                unsigned char bg_r, unsigned char bg_g,
                                unsigned char bg_b) {
  chosen().convert_flatten(buf, npix, bg_r, bg_g, bg_b);
}

void svg_convert_unpremultiply_pixels(unsigned char *buf, size_t npix) {
  chosen().convert_unpremultiply(buf, npix);
}

void svg_flatten_straight_pixels(unsigned char *buf, size_t npix,
                                 unsigned char bg_r, unsigned char bg_g,
                                 unsigned char bg_b) {
  const unsigned char bg[3] = {bg_r, bg_g, bg_b};
  for (size_t i = 0; i < npix; ++i) {
    unsigned char *p = buf + 4 * i;
    const unsigned a = p[3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      const unsigned t = p[c] * a + 128;
      p[c] = static_cast<unsigned char>(
          over_channel((t + (t >> 8)) >> 8, bg[c], 255 - a));
    }
    p[3] = 255;
  }
}

void svg_convert_flatten_pixels(Pixel_isa isa, unsigned char *buf, size_t npix,
                                unsigned char bg_r, unsigned char bg_g,
                                unsigned char bg_b) {
  passes_for(isa).convert_flatten(buf, npix, bg_r, bg_g, bg_b);
}

void svg_convert_unpremultiply_pixels(Pixel_isa isa, unsigned char *buf,
                                      size_t npix) {
  passes_for(isa).convert_unpremultiply(buf, npix);
}

}  // namespace vantrel
