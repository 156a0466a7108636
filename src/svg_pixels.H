//
// Turning cairo's pixels into the R, G, B, A bytes FLTK draws, and
// flattening partly transparent pixels onto a background. Internal.
//

#ifndef vantrel_svg_pixels_H
#define vantrel_svg_pixels_H

#include <stddef.h>

namespace vantrel {

/// Rewrites npix pixels in place from cairo's native-endian 32-bit ARGB
/// words (alpha in the top byte) to the bytes R, G, B, A. The colour
/// bytes stay premultiplied.
void svg_convert_pixels(unsigned char *buf, size_t npix);

/// Flattens every pixel whose alpha is neither 0 nor 255 onto the colour
/// (bg_r, bg_g, bg_b) and makes it opaque: each channel becomes
/// channel * a + bg * (1 - a) with a = alpha / 255, in single precision
/// with a fused multiply-add, truncated and capped at 255.
void svg_flatten_pixels(unsigned char *buf, size_t npix, unsigned char bg_r,
                        unsigned char bg_g, unsigned char bg_b);

/// svg_convert_pixels() followed by svg_flatten_pixels(), in one pass over
/// the buffer: the same bytes, read and written once.
void svg_convert_flatten_pixels(unsigned char *buf, size_t npix,
                                unsigned char bg_r, unsigned char bg_g,
                                unsigned char bg_b);

/// Flattens one channel value; exposed for tests.
unsigned char svg_flatten_channel(unsigned char channel, unsigned char alpha,
                                  unsigned char bg);

}  // namespace vantrel

#endif
