//
// The SVG backend on top of librsvg.
//

#include "svg_backend.H"

#include <librsvg/rsvg.h>

#include <climits>
#include <cmath>
#include <new>

namespace vantrel {

namespace {

struct svg_handle {
  RsvgHandle *rsvg = nullptr;
};

// librsvg's default font size, which em and ex on the root element refer to.
const double default_font_px = 12.0;

double length_to_px(const RsvgLength &len) {
  const double v = len.length;
  switch (len.unit) {
  case RSVG_UNIT_PERCENT: return v * svg_viewport_side;
  case RSVG_UNIT_PX: return v;
  case RSVG_UNIT_EM: return v * default_font_px;
  case RSVG_UNIT_EX: return v * default_font_px / 2.0;
  case RSVG_UNIT_IN: return v * svg_pixels_per_inch;
  case RSVG_UNIT_CM: return v * svg_pixels_per_inch / 2.54;
  case RSVG_UNIT_MM: return v * svg_pixels_per_inch / 25.4;
  case RSVG_UNIT_PT: return v * svg_pixels_per_inch / 72.0;
  case RSVG_UNIT_PC: return v * svg_pixels_per_inch / 6.0;
  }
  return v;
}

// The exact (unrounded) intrinsic size in pixels.
void exact_size(RsvgHandle *h, double *w, double *hh) {
  gboolean has_w = FALSE, has_h = FALSE;
  RsvgLength lw = {1.0, RSVG_UNIT_PERCENT}, lh = {1.0, RSVG_UNIT_PERCENT};
  rsvg_handle_get_intrinsic_dimensions(h, &has_w, &lw, &has_h, &lh, nullptr,
                                       nullptr);
  // A missing width or height counts as 100 % of the viewport.
  if (!has_w) lw = RsvgLength{1.0, RSVG_UNIT_PERCENT};
  if (!has_h) lh = RsvgLength{1.0, RSVG_UNIT_PERCENT};
  *w = length_to_px(lw);
  *hh = length_to_px(lh);
}

}  // namespace

int svg_round_size(double px) {
  if (!std::isfinite(px)) return 0;
  const double r = std::trunc(px + 0.5);
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(r);
}

svg_status svg_create(void **ctx) {
  if (!ctx) return SVG_STATUS_INVALID_CALL;
  *ctx = new (std::nothrow) svg_handle;
  return *ctx ? SVG_STATUS_SUCCESS : SVG_STATUS_NO_MEMORY;
}

svg_status svg_parse_buffer(void *ctx, const char *text, size_t len) {
  svg_handle *h = static_cast<svg_handle *>(ctx);
  if (!h || h->rsvg || (!text && len)) return SVG_STATUS_INVALID_CALL;
  // librsvg un-gzips input that starts with a gzip header by itself, with
  // no limit on the inflated size. Gzip input reaching this point is a
  // stream the image already refused to inflate (cut short, corrupt, or a
  // "zip bomb" over its size limit), and a gzip header is never XML (0x1f
  // is not an XML character): it does not parse.
  if (len >= 2 && static_cast<unsigned char>(text[0]) == 0x1f &&
      static_cast<unsigned char>(text[1]) == 0x8b)
    return SVG_STATUS_PARSE_ERROR;
  GError *err = nullptr;
  RsvgHandle *r = rsvg_handle_new_from_data(
      reinterpret_cast<const guint8 *>(text), len, &err);
  if (err) g_error_free(err);
  if (!r) return SVG_STATUS_PARSE_ERROR;
  rsvg_handle_set_dpi(r, svg_pixels_per_inch);
  h->rsvg = r;
  return SVG_STATUS_SUCCESS;
}

svg_status svg_get_size(void *ctx, int *width, int *height) {
  svg_handle *h = static_cast<svg_handle *>(ctx);
  if (!h || !h->rsvg) return SVG_STATUS_INVALID_CALL;
  double w = 0, hh = 0;
  exact_size(h->rsvg, &w, &hh);
  if (width) *width = svg_round_size(w);
  if (height) *height = svg_round_size(hh);
  return SVG_STATUS_SUCCESS;
}

svg_status svg_render(void *ctx, cairo_t *cr) {
  svg_handle *h = static_cast<svg_handle *>(ctx);
  if (!h || !h->rsvg || !cr) return SVG_STATUS_INVALID_CALL;
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return SVG_STATUS_RENDER_ERROR;
  double w = 0, hh = 0;
  exact_size(h->rsvg, &w, &hh);
  if (!std::isfinite(w) || !std::isfinite(hh)) return SVG_STATUS_RENDER_ERROR;
  // A viewport of the document's own size draws it in its own user space;
  // the caller's transform does any stretching.
  RsvgRectangle viewport = {0.0, 0.0, w, hh};
  GError *err = nullptr;
  gboolean ok = rsvg_handle_render_document(h->rsvg, cr, &viewport, &err);
  if (err) g_error_free(err);
  if (!ok || cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    return SVG_STATUS_RENDER_ERROR;
  return SVG_STATUS_SUCCESS;
}

void svg_destroy(void *ctx) {
  svg_handle *h = static_cast<svg_handle *>(ctx);
  if (!h) return;
  if (h->rsvg) g_object_unref(h->rsvg);
  delete h;
}

}  // namespace vantrel
