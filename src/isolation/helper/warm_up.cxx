//
// vantrel-render: the work done once before the sandbox closes.
//

#include "warm_up.H"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <cstring>

namespace vantrel {

namespace {

// Text in the generic families, so that pango sets up its font map and
// fontconfig its configuration.
const char text_document[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='30'>"
    "<text x='0' y='10' font-family='sans-serif'>Aa</text>"
    "<text x='20' y='10' font-family='serif'>Aa</text>"
    "<text x='40' y='10' font-family='monospace'>Aa</text>"
    "</svg>";

void render_text() {
  RsvgHandle *h =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(text_document),
                                std::strlen(text_document), nullptr);
  if (!h) return;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 30);
  cairo_t *cr = cairo_create(s);
  const RsvgRectangle viewport = {0, 0, 60, 30};
  rsvg_handle_render_document(h, cr, &viewport, nullptr);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  g_object_unref(h);
}

// gdk-pixbuf loads a format's module the first time a loader of that
// format is made, and keeps it. XBM and XPM are left out: their loaders
// write each image to a temporary file, which the sandbox forbids anyway.
void load_image_modules() {
  GSList *formats = gdk_pixbuf_get_formats();
  for (GSList *f = formats; f; f = f->next) {
    gchar *name =
        gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat *>(f->data));
    GdkPixbufLoader *loader =
        std::strcmp(name, "xbm") == 0 || std::strcmp(name, "xpm") == 0
            ? nullptr
            : gdk_pixbuf_loader_new_with_type(name, nullptr);
    if (loader) {
      gdk_pixbuf_loader_close(loader, nullptr);
      g_object_unref(loader);
    }
    g_free(name);
  }
  g_slist_free(formats);
}

}  // namespace

void load_before_threads() {
  FcInit();
  load_image_modules();
}

void warm_up() { render_text(); }

}  // namespace vantrel
