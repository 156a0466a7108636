//
// librsvg_renders FILE: renders the SVG document in FILE with librsvg, in
// this process, into a 100 x 100 surface, and exits with 0. A document that
// makes this release of librsvg abort ends it by the signal instead; the
// end-to-end test asks it whether a document known to abort older releases
// still does.
//

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  if (text.empty()) return 2;
  RsvgHandle *handle = rsvg_handle_new_from_data(
      reinterpret_cast<const guint8 *>(text.data()), text.size(), nullptr);
  if (!handle) return 1;
  cairo_surface_t *surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
  cairo_t *cr = cairo_create(surface);
  const RsvgRectangle viewport = {0, 0, 100, 100};
  const gboolean ok =
      rsvg_handle_render_document(handle, cr, &viewport, nullptr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return ok ? 0 : 1;
}
