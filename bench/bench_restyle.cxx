//
// Restyling and sprite sheets: changing an image's stylesheet (and
// rendering it) against librsvg parsing and rendering the same document
// with that stylesheet; and one element of a 20-icon sheet drawn at 24 x 24
// against a document holding only that icon.
//

#include "bench_support.H"

#include "document/text.H"

#include <FL/Enumerations.H>

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

const char *const root_attributes =
    "xmlns='http://www.w3.org/2000/svg' fill='none' stroke='currentColor' "
    "stroke-width='2' stroke-linecap='round' stroke-linejoin='round'";

// Icon k of the sheet, in its own 24 x 24 units: an invisible frame that
// makes the square its box, and a few strokes placed by k.
std::string icon_body(int k) {
  const int a = 4 + k % 5, b = 20 - k % 7, c = 6 + (k * 3) % 11;
  const std::string n[] = {std::to_string(a), std::to_string(b),
                           std::to_string(c)};
  return "<rect width='24' height='24' stroke='none'/>"
         "<rect x='3' y='3' width='18' height='18' rx='" +
         std::to_string(1 + k % 4) +
         "'/>"
         "<circle cx='" +
         n[2] + "' cy='" + n[0] + "' r='2.5'/><path d='M" + n[0] + " " + n[1] +
         " L" + n[2] + " 12 L" + n[1] + " " + n[0] + " Q12 " + n[2] + " " +
         n[0] + " " + n[0] + "'/>";
}

const int sheet_icons = 20;
const int picked = 7;  // the icon drawn from the sheet

std::string sheet_doc() {
  std::string s = "<svg " + std::string(root_attributes) + " width='" +
                  std::to_string(24 * sheet_icons) + "' height='24'>";
  for (int k = 0; k < sheet_icons; ++k)
    s += "<g id='icon" + std::to_string(k) + "' transform='translate(" +
         std::to_string(24 * k) + " 0)'>" + icon_body(k) + "</g>";
  return s + "</svg>";
}

std::string single_icon_doc(int k) {
  return "<svg " + std::string(root_attributes) + " width='24' height='24'>" +
         icon_body(k) + "</svg>";
}

// The documents restyled: the sample scene (160 x 160), the sheet
// (480 x 24) and one icon (24 x 24).
std::string restyled_doc(int which) {
  switch (which) {
  case 0: return vb::read_data("scene.svg");
  case 1: return sheet_doc();
  default: return single_icon_doc(picked);
  }
}

// Two stylesheets taken in turn, so that every change is a change.
const char *const stylesheets[] = {
    "svg { color: #204060 } rect { opacity: 1 }",
    "svg { color: #604020 } rect { opacity: 1 }"};

size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// librsvg alone: parses the text, applies the stylesheet and renders the
// document into a fresh W x H surface, as the image does.
bool bare_parse_and_render(const std::string &text, const char *css, int W,
                           int H) {
  RsvgHandle *h = rsvg_handle_new_from_data(
      reinterpret_cast<const guint8 *>(text.data()), text.size(), nullptr);
  if (!h) return false;
  rsvg_handle_set_dpi(h, 100.0);
  rsvg_handle_set_stylesheet(h, reinterpret_cast<const guint8 *>(css),
                             std::strlen(css), nullptr);
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t *cr = cairo_create(s);
  const RsvgRectangle viewport = {0.0, 0.0, static_cast<double>(W),
                                  static_cast<double>(H)};
  const gboolean ok = rsvg_handle_render_document(h, cr, &viewport, nullptr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
  const bool good = ok && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  g_object_unref(h);
  return good;
}

// subject: stylesheet() and the render path at the document's own size;
// floor: librsvg parsing the text with that stylesheet and rendering it.
// The counters also tell what the text costs to keep (once per distinct
// document) and what each further image with a stylesheet of its own adds
// (its parsed document; the raster comes on top when drawn).
void BM_Restyle(benchmark::State &state) {
  const std::string text = restyled_doc(static_cast<int>(state.range(0)));
  vb::BenchImage img(text.data(), text.size(), 0, 0, FL_WHITE);
  const int W = img.w(), H = img.h();
  if (text.empty() || W <= 0 || H <= 0 || !img.render_(W, H)) {
    state.SkipWithError("the document does not load or render");
    return;
  }
  const std::shared_ptr<const vantrel::Text> kept = vantrel::Text::intern(text);
  size_t variant = 0;
  {
    const size_t before = heap_in_use();
    vb::BenchImage other(text.data(), text.size(), 0, 0, FL_WHITE);
    other.stylesheet("svg { color: #0a0b0c }");
    const size_t after = heap_in_use();
    variant = after > before ? after - before : 0;
  }

  int turn = 0;
  vb::run_paired(
      state, [] {},
      [&] {
        turn ^= 1;
        return img.stylesheet(stylesheets[turn]) == 0 && !img.rendered() &&
               img.render_(W, H);
      },
      [&] { return bare_parse_and_render(text, stylesheets[turn], W, H); });
  state.counters["text_bytes"] = static_cast<double>(kept->length());
  state.counters["kept_bytes"] = static_cast<double>(kept->stored_size());
  state.counters["variant_bytes"] = static_cast<double>(variant);
}

// subject: the render path of one element of the 20-icon sheet at 24 x 24;
// floor: the same for a document holding only that icon.
void BM_SheetElement(benchmark::State &state) {
  const std::string sheet = sheet_doc(), single = single_icon_doc(picked);
  vb::BenchImage from_sheet(sheet.data(), sheet.size(), 0, 0, FL_WHITE);
  vb::BenchImage alone(single.data(), single.size(), 0, 0, FL_WHITE);
  const std::string id = "icon" + std::to_string(picked);
  if (from_sheet.element(id.c_str()) != 0 || from_sheet.pt_width() != 24 ||
      from_sheet.pt_height() != 24 || alone.pt_width() != 24 ||
      !from_sheet.render_(24, 24) || !alone.render_(24, 24)) {
    state.SkipWithError("the sheet or the icon does not load or render");
    return;
  }
  // Both must draw the same icon, pixel for pixel.
  if (std::memcmp(from_sheet.array, alone.array, 24 * 24 * 4) != 0) {
    state.SkipWithError("the element and the lone icon draw differently");
    return;
  }
  bool white = false;
  vb::run_paired(
      state, [&] { white = !white; },
      [&] {
        // Alternating the background colour: every call renders afresh.
        from_sheet.bgcolor(white ? FL_WHITE : FL_BACKGROUND_COLOR);
        return from_sheet.render_(24, 24);
      },
      [&] {
        alone.bgcolor(white ? FL_WHITE : FL_BACKGROUND_COLOR);
        return alone.render_(24, 24);
      });
}

}  // namespace

BENCHMARK(BM_Restyle)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(vb::paired_setup);

BENCHMARK(BM_SheetElement)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(vb::paired_setup);
