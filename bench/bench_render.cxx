//
// The render path of Fl_SVG_Image::draw() against librsvg drawing the same
// document into a bare cairo image surface of the same size.
//

#include "bench_support.H"

#include <FL/Enumerations.H>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstddef>
#include <cstdint>

namespace {

// The scene is 160 x 160 pixels.
const int scene_px = 160;
const double scene_side = scene_px;

// Renders the scene with librsvg alone: a fresh image surface of n x n
// pixels, scaled from the scene's own size, exactly as the image does.
// Returns the surface (the caller destroys it) or null on failure.
cairo_surface_t *bare_render(RsvgHandle *h, int n) {
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
  cairo_t *cr = cairo_create(s);
  cairo_scale(cr, n / scene_side, n / scene_side);
  const RsvgRectangle viewport = {0.0, 0.0, scene_side, scene_side};
  const gboolean ok = rsvg_handle_render_document(h, cr, &viewport, nullptr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  if (!ok || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

RsvgHandle *load_scene() {
  const std::string text = vb::read_data("scene.svg");
  if (text.empty()) return nullptr;
  RsvgHandle *h = rsvg_handle_new_from_data(
      reinterpret_cast<const guint8 *>(text.data()), text.size(), nullptr);
  if (h) rsvg_handle_set_dpi(h, 100.0);
  return h;
}

// Pixels the drawing touched (alpha > 0) in a surface from bare_render().
size_t touched_bare(cairo_surface_t *s, int n) {
  const unsigned char *data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  size_t count = 0;
  for (int y = 0; y < n; ++y) {
    const uint32_t *row = reinterpret_cast<const uint32_t *>(data + y * stride);
    for (int x = 0; x < n; ++x) count += (row[x] >> 24) != 0;
  }
  return count;
}

void BM_RenderPath(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = vb::read_data("scene.svg");
  vb::BenchImage img(text.data(), text.size(), 0, 0, FL_BACKGROUND_COLOR);
  if (img.pt_width() != scene_px || !img.render_(n, n)) {
    state.SkipWithError("the scene does not load or render");
    return;
  }
  // The image must have drawn the same scene as the floor: the same pixels
  // touched, up to antialiasing rounding on the edges, and none left partly
  // transparent.
  size_t touched = 0, partial = 0;
  for (size_t i = 0; i < static_cast<size_t>(n) * n; ++i) {
    const unsigned char a = img.array[4 * i + 3];
    touched += a != 0;
    partial += a != 0 && a != 255;
  }
  RsvgHandle *h = load_scene();
  cairo_surface_t *ref = h ? bare_render(h, n) : nullptr;
  const size_t ref_touched = ref ? touched_bare(ref, n) : 0;
  if (ref) cairo_surface_destroy(ref);
  if (h) g_object_unref(h);
  const double diff =
      static_cast<double>(touched > ref_touched ? touched - ref_touched
                                                : ref_touched - touched);
  if (partial || !touched || diff > 0.001 * static_cast<double>(ref_touched)) {
    state.SkipWithError("the image's raster does not match librsvg's render");
    return;
  }

  // Alternate the background colour: every call renders afresh.
  bool white = false;
  for (auto _ : state) {
    white = !white;
    img.bgcolor(white ? FL_WHITE : FL_BACKGROUND_COLOR);
    const bool ok = img.render_(n, n);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(img.array);
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

void BM_RenderLibrsvg(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  RsvgHandle *h = load_scene();
  if (!h) {
    state.SkipWithError("the scene does not load");
    return;
  }
  for (auto _ : state) {
    cairo_surface_t *s = bare_render(h, n);
    if (!s) {
      state.SkipWithError("librsvg failed to render the scene");
      break;
    }
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    cairo_surface_destroy(s);
  }
  g_object_unref(h);
  state.SetItemsProcessed(state.iterations() * n * n);
}

void render_sizes(benchmark::internal::Benchmark *b) {
  b->Arg(160)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
  vb::add_min_statistic(b);
}

} // namespace

BENCHMARK(BM_RenderPath)->Apply(render_sizes);
BENCHMARK(BM_RenderLibrsvg)->Apply(render_sizes);
