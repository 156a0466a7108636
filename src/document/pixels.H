//
// Turning cairo's pixels into the R, G, B, A bytes FLTK draws, and either
// flattening partly transparent pixels onto a background or
// un-premultiplying them for FLTK to blend. Internal.
//

#ifndef vantrel_document_pixels_H
#define vantrel_document_pixels_H

#include <stddef.h>

namespace vantrel {

/// Rewrites npix pixels in place from cairo's native-endian 32-bit ARGB
/// words (alpha in the top byte) to the bytes R, G, B, A, and flattens
/// every pixel whose alpha A is neither 0 nor 255 onto the opaque colour
/// (bg_r, bg_g, bg_b), making it opaque: the premultiplied colour over the
/// background, each channel becoming channel + bg * (255 - A) / 255 with
/// the division rounded as cairo's OVER operator rounds it (t = bg * (255
/// - A) + 128; (t + (t >> 8)) >> 8), capped at 255. Pixels with alpha 0 or
/// 255 keep their bytes. One pass: each byte read and written once.
void svg_convert_flatten_pixels(unsigned char *buf, size_t npix,
                                unsigned char bg_r, unsigned char bg_g,
                                unsigned char bg_b);

/// Rewrites npix pixels in place from cairo's words to the bytes R, G, B,
/// A, and un-premultiplies every pixel whose alpha A is neither 0 nor 255:
/// each colour byte c becomes c * 255 / A rounded to the nearest integer,
/// in integers (c * 255 + A / 2) / A, capped at 255 (a byte above its
/// alpha is not premultiplied colour, and comes out 255); alpha stays.
/// One pass.
void svg_convert_unpremultiply_pixels(unsigned char *buf, size_t npix);

/// Flattens R, G, B, A pixels with straight colour, as
/// svg_convert_unpremultiply_pixels() leaves them, onto the opaque colour
/// (bg_r, bg_g, bg_b): each partly transparent pixel is premultiplied
/// again (c * A / 255 rounded as cairo rounds, t = c * A + 128; (t + (t >>
/// 8)) >> 8, which gives back cairo's byte exactly) and then flattened as
/// svg_convert_flatten_pixels() flattens.
void svg_flatten_straight_pixels(unsigned char *buf, size_t npix,
                                 unsigned char bg_r, unsigned char bg_g,
                                 unsigned char bg_b);

/// The copies of the one-pass passes, each compiled for one instruction
/// set, from the slowest to the fastest.
enum class Pixel_isa {
  baseline,  ///< the compiler's default target: any processor
  avx2,      ///< x86-64 with AVX2 (and what AVX2 builds on)
  avx512     ///< x86-64 with AVX-512 F, VL, BW and DQ
};

/// Number of Pixel_isa values.
const int pixel_isa_count = 3;

/// "baseline", "avx2" or "avx512".
const char *pixel_isa_name(Pixel_isa isa);

/// Whether this build has a copy for isa and the processor running it has
/// every instruction set that copy was compiled for.
bool pixel_isa_usable(Pixel_isa isa);

/// The copy the one-pass passes run: the fastest usable one, chosen on the
/// first call (from any thread) and kept.
Pixel_isa pixel_isa();

/// The two one-pass passes above run with the copy for isa; a copy that
/// is not usable is replaced by the baseline one. For the tests of each
/// copy and the benchmarks.
void svg_convert_flatten_pixels(Pixel_isa isa, unsigned char *buf, size_t npix,
                                unsigned char bg_r, unsigned char bg_g,
                                unsigned char bg_b);
void svg_convert_unpremultiply_pixels(Pixel_isa isa, unsigned char *buf,
                                      size_t npix);

}  // namespace vantrel

#endif
