//
// One document parsed by librsvg.
//

#include "parsed.H"

#include <librsvg/rsvg.h>

#include <atomic>
#include <climits>
#include <cmath>

namespace vantrel {

namespace {

std::atomic<unsigned long> parses{0};

double length_to_px(const RsvgLength &len) {
  const double v = len.length;
  switch (len.unit) {
  case RSVG_UNIT_PERCENT: return v * viewport_side;
  case RSVG_UNIT_PX: return v;
  case RSVG_UNIT_EM: return v * default_font_px;
  case RSVG_UNIT_EX: return v * default_font_px / 2.0;
#if LIBRSVG_CHECK_VERSION(2, 58, 0)
  // librsvg measures ch on the root element as it measures ex: half the
  // default font size.
  case RSVG_UNIT_CH: return v * default_font_px / 2.0;
#endif
  case RSVG_UNIT_IN: return v * pixels_per_inch;
  case RSVG_UNIT_CM: return v * pixels_per_inch / 2.54;
  case RSVG_UNIT_MM: return v * pixels_per_inch / 25.4;
  case RSVG_UNIT_PT: return v * pixels_per_inch / 72.0;
  case RSVG_UNIT_PC: return v * pixels_per_inch / 6.0;
  }
  return v;
}

// The root element's exact (unrounded) size in pixels.
Extent document_extent(RsvgHandle *h) {
  gboolean has_w = FALSE, has_h = FALSE;
  RsvgLength lw = {1.0, RSVG_UNIT_PERCENT}, lh = {1.0, RSVG_UNIT_PERCENT};
  rsvg_handle_get_intrinsic_dimensions(h, &has_w, &lw, &has_h, &lh, nullptr,
                                       nullptr);
  // A missing width or height counts as 100 % of the viewport.
  if (!has_w) lw = RsvgLength{1.0, RSVG_UNIT_PERCENT};
  if (!has_h) lh = RsvgLength{1.0, RSVG_UNIT_PERCENT};
  return Extent{length_to_px(lw), length_to_px(lh)};
}

// librsvg 2.54 parses nested selectors such as :not( recursively, and a
// few thousand levels overflow the stack. No real stylesheet nests
// anywhere near this deep; one that does is ignored like any other text
// that is not usable CSS.
const int max_css_nesting = 32;

bool nests_too_deep(const std::string &css) {
  int depth = 0;
  for (char c : css) {
    if (c == '(' && ++depth > max_css_nesting) return true;
    if (c == ')' && depth > 0) --depth;
  }
  return false;
}

bool is_gzip(const char *text, size_t len) {
  return len >= 2 && static_cast<unsigned char>(text[0]) == 0x1f &&
         static_cast<unsigned char>(text[1]) == 0x8b;
}

}  // namespace

int round_size(double px) {
  if (!std::isfinite(px)) return 0;
  const double r = std::trunc(px + 0.5);
  if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(r);
}

Parsed::Parsed(RsvgHandle *handle, std::string element, Extent extent)
    : handle_(handle), element_(std::move(element)), extent_(extent) {}

Parsed::~Parsed() { g_object_unref(handle_); }

unsigned long Parsed::parse_count() { return parses.load(); }

std::unique_ptr<Parsed> Parsed::parse(const char *text, size_t len,
                                      const std::string &css,
                                      const std::string &element) {
  ++parses;
  // librsvg un-gzips input that starts with a gzip header by itself, with
  // no limit on the inflated size; a gzip header is never XML, so such
  // bytes do not parse.
  if ((!text && len) || is_gzip(text, len)) return nullptr;
  GError *err = nullptr;
  RsvgHandle *h = rsvg_handle_new_from_data(
      reinterpret_cast<const guint8 *>(text), len, &err);
  if (err) g_error_free(err);
  if (!h) return nullptr;
  rsvg_handle_set_dpi(h, pixels_per_inch);
  if (!css.empty() && !nests_too_deep(css)) {
    // Text that is not CSS is accepted and changes nothing.
    rsvg_handle_set_stylesheet(h, reinterpret_cast<const guint8 *>(css.data()),
                               css.size(), &err);
    if (err) g_error_free(err);
    err = nullptr;
  }
  Extent extent = document_extent(h);
  std::string id;
  if (!element.empty()) {
    id = "#" + element;
    RsvgRectangle ink, logical;
    const gboolean found = rsvg_handle_get_geometry_for_element(
        h, id.c_str(), &ink, &logical, &err);
    if (err) g_error_free(err);
    if (!found) {
      g_object_unref(h);
      return nullptr;
    }
    extent = Extent{logical.width, logical.height};
  }
  return std::unique_ptr<Parsed>(new Parsed(h, std::move(id), extent));
}

bool Parsed::draw(cairo_t *cr) const {
  if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
  if (!std::isfinite(extent_.width) || !std::isfinite(extent_.height))
    return false;
  // A viewport of the document's own size draws it in its own user space;
  // the caller's transform does any stretching.
  const RsvgRectangle viewport = {0.0, 0.0, extent_.width, extent_.height};
  std::lock_guard<std::mutex> lock(drawing_);
  GError *err = nullptr;
  const gboolean ok =
      element_.empty()
          ? rsvg_handle_render_document(handle_, cr, &viewport, &err)
          : rsvg_handle_render_element(handle_, cr, element_.c_str(), &viewport,
                                       &err);
  if (err) g_error_free(err);
  return ok && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

bool Parsed::element_extent(const std::string &id, Extent &box) const {
  const std::string ref = "#" + id;
  RsvgRectangle ink, logical;
  GError *err = nullptr;
  std::lock_guard<std::mutex> lock(drawing_);
  const gboolean found = rsvg_handle_get_geometry_for_element(
      handle_, ref.c_str(), &ink, &logical, &err);
  if (err) g_error_free(err);
  if (!found || !std::isfinite(logical.width) || !std::isfinite(logical.height))
    return false;
  box = Extent{logical.width, logical.height};
  return true;
}

bool Parsed::draw_element(cairo_t *cr, const std::string &id,
                          Extent box) const {
  if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
  const std::string ref = "#" + id;
  const RsvgRectangle viewport = {0.0, 0.0, box.width, box.height};
  std::lock_guard<std::mutex> lock(drawing_);
  GError *err = nullptr;
  const gboolean ok =
      rsvg_handle_render_element(handle_, cr, ref.c_str(), &viewport, &err);
  if (err) g_error_free(err);
  return ok && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

}  // namespace vantrel
