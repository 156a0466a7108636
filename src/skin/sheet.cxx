//
// A skin's drawing: parses per element and colour, and piecewise renders.
//

#include "skin/sheet.H"

#include "document/document.H"
#include "document/pixels.H"
#include "document/root.H"

#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vantrel {

std::vector<Piece> pieces_of(const std::vector<Slice> &slices) {
  std::vector<Piece> pieces;
  pieces.reserve(slices.size());
  for (const Slice &s : slices) {
    Piece p{s.dx0, s.dy0, s.dx1, s.dy1, {}};
    const double sx = (s.dx1 - s.dx0) / (s.sx1 - s.sx0);
    const double sy = (s.dy1 - s.dy0) / (s.sy1 - s.sy0);
    cairo_matrix_init(&p.matrix, sx, 0, 0, sy, s.dx0 - s.sx0 * sx,
                      s.dy0 - s.sy0 * sy);
    pieces.push_back(p);
  }
  return pieces;
}

Skin_Sheet::Skin_Sheet(std::string text)
    : text_(std::move(text)), markup_(scan_markup(text_)) {}

Skin_Sheet::~Skin_Sheet() {
  for (const Parse &p : parses_) g_object_unref(p.handle);
}

std::unique_ptr<Skin_Sheet> Skin_Sheet::load(const char *bytes, size_t len) {
  std::shared_ptr<const Text> text = text_of(bytes, len);
  if (!text) return nullptr;
  std::string scratch;
  const std::string_view plain = text->view(scratch);
  if (find_root(plain) != Root::svg) return nullptr;
  std::unique_ptr<Skin_Sheet> sheet(new Skin_Sheet(std::string(plain)));
  if (!sheet->markup_.well_formed) return nullptr;
  // The whole document must parse: a broken one gives no boxes at all.
  if (!sheet->handle_(0)) return nullptr;
  return sheet;
}

RsvgHandle *Skin_Sheet::handle_(unsigned rgb) {
  for (auto it = parses_.begin(); it != parses_.end(); ++it) {
    if (it->rgb != rgb) continue;
    parses_.splice(parses_.begin(), parses_, it);
    return it->handle;
  }
  // The text is plain SVG (find_root() said so): librsvg inflates nothing
  // and, from memory with no base file, loads nothing outside it.
  GError *err = nullptr;
  RsvgHandle *h = rsvg_handle_new_from_data(
      reinterpret_cast<const guint8 *>(text_.data()), text_.size(), &err);
  if (err) g_error_free(err);
  if (!h) return nullptr;
  rsvg_handle_set_dpi(h, pixels_per_inch);
  char css[40];
  std::snprintf(css, sizeof css, "svg { color: #%06x }", rgb >> 8);
  err = nullptr;
  rsvg_handle_set_stylesheet(h, reinterpret_cast<const guint8 *>(css),
                             std::strlen(css), &err);
  if (err) g_error_free(err);
  parses_.push_front(Parse{rgb, h});
  if (parses_.size() > kept_parses) {
    g_object_unref(parses_.back().handle);
    parses_.pop_back();
  }
  return h;
}

std::vector<std::string> Skin_Sheet::ids() const {
  std::vector<std::string> ids;
  for (const auto &element : markup_.by_id) ids.push_back(element.first);
  return ids;
}

const Attributes *Skin_Sheet::element(const std::string &id) const {
  const auto found = markup_.by_id.find(id);
  return found == markup_.by_id.end() ? nullptr : &found->second;
}

bool Skin_Sheet::extent(const std::string &id, Extent &box) {
  const auto kept = extents_.find(id);
  if (kept != extents_.end()) {
    box = kept->second;
    return box.width > 0 && box.height > 0;
  }
  Extent found;
  RsvgHandle *h = element(id) ? handle_(0) : nullptr;
  if (h) {
    const std::string ref = "#" + id;
    RsvgRectangle ink, logical;
    GError *err = nullptr;
    if (rsvg_handle_get_geometry_for_element(h, ref.c_str(), &ink, &logical,
                                             &err) &&
        std::isfinite(logical.width) && std::isfinite(logical.height))
      found = Extent{logical.width, logical.height};
    if (err) g_error_free(err);
  }
  extents_[id] = found;
  box = found;
  return box.width > 0 && box.height > 0;
}

std::unique_ptr<Raster> Skin_Sheet::render(const std::string &id, unsigned rgb,
                                           int DW, int DH,
                                           const std::vector<Piece> &pieces) {
  Extent box;
  if (!Raster::allowed(DW, DH) || !extent(id, box)) return nullptr;
  RsvgHandle *h = handle_(rgb);
  if (!h) return nullptr;
  std::unique_ptr<Raster> raster = Raster::allocate(DW, DH);
  if (!raster) return nullptr;
  cairo_surface_t *surface = cairo_image_surface_create_for_data(
      raster->data(), CAIRO_FORMAT_ARGB32, DW, DH, DW * 4);
  cairo_t *cr = cairo_create(surface);
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  const std::string ref = "#" + id;
  // A viewport of the element's own size draws it in its own units; each
  // piece's transform does the stretching.
  const RsvgRectangle viewport = {0.0, 0.0, box.width, box.height};
  for (const Piece &p : pieces) {
    if (!ok) break;
    cairo_save(cr);
    cairo_rectangle(cr, p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0);
    cairo_clip(cr);
    cairo_transform(cr, &p.matrix);
    GError *err = nullptr;
    ok = rsvg_handle_render_element(h, cr, ref.c_str(), &viewport, &err) &&
         cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    if (err) g_error_free(err);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (!ok) return nullptr;
  svg_convert_unpremultiply_pixels(raster->data(), raster->pixels());
  return raster;
}

}  // namespace vantrel
