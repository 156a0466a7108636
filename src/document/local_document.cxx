//
// Documents parsed and rendered in this process.
//

#include "local_document.H"

#include "parsed_cache.H"

#include <cairo.h>

namespace vantrel {

namespace {

std::shared_ptr<const Parsed> parse_source(const Source &source, size_t *cost) {
  std::string scratch;
  const std::string_view text = source.text->view(scratch);
  if (text.size() != source.text->length()) return nullptr;
  return parse_with_cost(text.data(), text.size(), source.stylesheet,
                         source.element, cost);
}

}  // namespace

const Opener &local_opener() { return opener_of<Local_Document>(); }

std::shared_ptr<const Local_Document>
Local_Document::open(const Source &source) {
  size_t cost = 0;
  std::shared_ptr<const Parsed> parsed = parse_source(source, &cost);
  if (!parsed) return nullptr;
  std::shared_ptr<const Local_Document> doc(
      new Local_Document(source, parsed->extent()));
  Parsed_Cache::shared().store(doc.get(), std::move(parsed), cost);
  return doc;
}

Local_Document::~Local_Document() { Parsed_Cache::shared().forget(this); }

std::unique_ptr<Raster> Local_Document::render(int W, int H) const {
  std::unique_ptr<Raster> raster = Raster::allocate(W, H);
  if (!raster || !render_into(*raster)) return nullptr;
  return raster;
}

std::shared_ptr<const Parsed> Local_Document::parsed_(bool &parsed_now,
                                                      size_t &cost) const {
  std::shared_ptr<const Parsed> parsed = Parsed_Cache::shared().find(this);
  parsed_now = !parsed;
  if (parsed_now) parsed = parse_source(source(), &cost);
  return parsed;
}

bool Local_Document::element_extent(const std::string &id, Extent &box) const {
  bool parsed_now = false;
  size_t cost = 0;
  std::shared_ptr<const Parsed> parsed = parsed_(parsed_now, cost);
  if (!parsed) return false;
  const bool ok = parsed->element_extent(id, box);
  if (parsed_now) Parsed_Cache::shared().store(this, std::move(parsed), cost);
  return ok;
}

bool Local_Document::draw_element(cairo_t *cr, const std::string &id,
                                  Extent box) const {
  bool parsed_now = false;
  size_t cost = 0;
  std::shared_ptr<const Parsed> parsed = parsed_(parsed_now, cost);
  if (!parsed) return false;
  const bool ok = parsed->draw_element(cr, id, box);
  if (parsed_now) Parsed_Cache::shared().store(this, std::move(parsed), cost);
  return ok;
}

bool Local_Document::render_into(Raster &raster) const {
  const int base_w = width(), base_h = height();
  if (base_w <= 0 || base_h <= 0) return false;
  Parsed_Cache &cache = Parsed_Cache::shared();
  bool parsed_now = false;
  size_t cost = 0;
  std::shared_ptr<const Parsed> parsed = parsed_(parsed_now, cost);
  if (!parsed) return false;

  const int W = raster.width(), H = raster.height();
  cairo_surface_t *surface = cairo_image_surface_create_for_data(
      raster.data(), CAIRO_FORMAT_ARGB32, W, H, 4 * W);
  cairo_t *cr = cairo_create(surface);
  cairo_scale(cr, static_cast<double>(W) / base_w,
              static_cast<double>(H) / base_h);
  const bool ok = parsed->draw(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  if (parsed_now) cache.store(this, std::move(parsed), cost);
  return ok;
}

}  // namespace vantrel
