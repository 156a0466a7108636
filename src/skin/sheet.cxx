//
// A skin's drawing: parses per element and colour, and piecewise renders.
//

#include "skin/sheet.H"

#include "document/document.H"
#include "document/pixels.H"
#include "document/root.H"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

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

Skin_Sheet::Skin_Sheet(std::shared_ptr<const Text> text, std::string_view plain)
    : text_(std::move(text)), markup_(scan_markup(plain)) {}

std::unique_ptr<Skin_Sheet> Skin_Sheet::load(const char *bytes, size_t len) {
  std::shared_ptr<const Text> text = text_of(bytes, len);
  if (!text) return nullptr;
  std::string scratch;
  const std::string_view plain = text->view(scratch);
  if (find_root(plain) != Root::svg) return nullptr;
  std::unique_ptr<Skin_Sheet> sheet(new Skin_Sheet(text, plain));
  if (!sheet->markup_.well_formed) return nullptr;
  // The whole document must parse: a broken one gives no boxes at all.
  if (!sheet->document_(0)) return nullptr;
  return sheet;
}

std::shared_ptr<const Local_Document> Skin_Sheet::document_(unsigned rgb) {
  for (auto it = documents_.begin(); it != documents_.end(); ++it) {
    if (it->rgb != rgb) continue;
    documents_.splice(documents_.begin(), documents_, it);
    return it->document;
  }
  char css[40];
  std::snprintf(css, sizeof css, "svg { color: #%06x }", rgb >> 8);
  // The local opener makes Local_Documents only.
  std::shared_ptr<const Local_Document> document =
      std::static_pointer_cast<const Local_Document>(
          open_document(Source{text_, css, std::string()}, local_opener()));
  if (!document) return nullptr;
  documents_.push_front(Colour_Document{rgb, document});
  if (documents_.size() > kept_documents) documents_.pop_back();
  return document;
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
  const std::shared_ptr<const Local_Document> document =
      element(id) ? document_(0) : nullptr;
  if (document && !document->element_extent(id, found)) found = Extent();
  extents_[id] = found;
  box = found;
  return box.width > 0 && box.height > 0;
}

std::unique_ptr<Raster> Skin_Sheet::render(const std::string &id, unsigned rgb,
                                           int DW, int DH,
                                           const std::vector<Piece> &pieces) {
  Extent box;
  if (!Raster::allowed(DW, DH) || !extent(id, box)) return nullptr;
  const std::shared_ptr<const Local_Document> document = document_(rgb);
  if (!document) return nullptr;
  std::unique_ptr<Raster> raster = Raster::allocate(DW, DH);
  if (!raster) return nullptr;
  cairo_surface_t *surface = cairo_image_surface_create_for_data(
      raster->data(), CAIRO_FORMAT_ARGB32, DW, DH, DW * 4);
  cairo_t *cr = cairo_create(surface);
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  // The element is drawn in its own units; each piece's transform does the
  // stretching.
  for (const Piece &p : pieces) {
    if (!ok) break;
    cairo_save(cr);
    cairo_rectangle(cr, p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0);
    cairo_clip(cr);
    cairo_transform(cr, &p.matrix);
    ok = document->draw_element(cr, id, box);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (!ok) return nullptr;
  svg_convert_unpremultiply_pixels(raster->data(), raster->pixels());
  return raster;
}

std::unique_ptr<Natural_Render>
Skin_Sheet::natural(const std::string &id, unsigned rgb, const Insets &slice,
                    Extent extent, const Slice_Edges &to, int mw, int mh) {
  std::unique_ptr<Natural_Render> natural(new (std::nothrow) Natural_Render);
  if (!natural) return nullptr;
  natural->edges = natural_edges(to, mw, mh);
  const Slice_Edges &from = natural->edges;
  natural->raster =
      render(id, rgb, from.x[3], from.y[3],
             pieces_of(slices_at(slice, extent.width, extent.height, from)));
  if (!natural->raster) return nullptr;
  natural->solid = solid_centre(*natural->raster, from, natural->centre);
  if (uniform_middles(*natural->raster, from)) {
    natural->stretches = natural->uniform = true;
    return natural;
  }
  // Middles that change (a gradient, a curve): tried on a box four times
  // as large.
  const Slice_Edges probe = natural_edges(to, 4 * mw + 3, 4 * mh + 3);
  std::unique_ptr<Raster> rendered =
      render(id, rgb, probe.x[3], probe.y[3],
             pieces_of(slices_at(slice, extent.width, extent.height, probe)));
  std::unique_ptr<Raster> stretched = stretch(*natural->raster, from, probe);
  natural->stretches =
      rendered && stretched && within_one_level(*rendered, *stretched);
  return natural;
}

std::unique_ptr<Raster> Skin_Sheet::box(const std::string &id, unsigned rgb,
                                        const Insets &slice, Extent extent,
                                        const Natural_Render &natural,
                                        const Slice_Edges &to, bool &rendered) {
  rendered = !natural.stretches;
  if (natural.stretches) return stretch(*natural.raster, natural.edges, to);
  return render(id, rgb, to.x[3], to.y[3],
                pieces_of(slices_at(slice, extent.width, extent.height, to)));
}

}  // namespace vantrel
