//
// The SVG backend: parsing a document from memory, its intrinsic size and
// drawing it through a cairo context. Internal to the library.
//

#ifndef vantrel_svg_backend_H
#define vantrel_svg_backend_H

#include <cairo.h>
#include <stddef.h>

namespace vantrel {

/// Status codes of the backend; 0 is success.
enum svg_status {
  SVG_STATUS_SUCCESS = 0,
  SVG_STATUS_NO_MEMORY,
  SVG_STATUS_PARSE_ERROR,
  SVG_STATUS_INVALID_CALL,
  SVG_STATUS_RENDER_ERROR
};

/// Side in pixels of the viewport that percentage lengths (and a missing
/// width or height) of the root element are taken of.
const double svg_viewport_side = 450.0;
/// Resolution that absolute units are converted at.
const double svg_pixels_per_inch = 100.0;

/// Creates a new, empty handle into *ctx.
svg_status svg_create(void **ctx);

/// Parses exactly len bytes at text as one complete document. Nothing
/// outside the buffer is ever loaded, and gzip-compressed bytes are not
/// inflated: they fail to parse. A handle takes one document.
svg_status svg_parse_buffer(void *ctx, const char *text, size_t len);

/// The root element's width and height in whole pixels (nearest, halves
/// rounded up), clamped to the int range; 0 for a value that is not finite.
svg_status svg_get_size(void *ctx, int *width, int *height);

/// Draws the document in its own user space, at its exact intrinsic size,
/// through cr with whatever transform cr carries.
svg_status svg_render(void *ctx, cairo_t *cr);

/// Frees the handle and its document; null is allowed.
void svg_destroy(void *ctx);

/// Converts an intrinsic length to whole pixels: add 0.5 and truncate,
/// clamped to the int range, 0 for a value that is not finite.
int svg_round_size(double px);

}  // namespace vantrel

#endif
