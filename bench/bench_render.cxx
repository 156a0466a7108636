//
// The render path of Fl_SVG_Image::draw() (everything but FLTK's drawing
// of the finished raster) against librsvg drawing the same document into a
// bare cairo image surface of the same size.
//

#include "bench_support.H"

#include <FL/Enumerations.H>

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <sys/resource.h>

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

// Minor page faults of the process so far.
double page_faults() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt);
}

// subject: the image's render path; floor: librsvg into a bare surface.
void BM_Render(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = vb::read_data("scene.svg");
  vb::BenchImage img(text.data(), text.size(), 0, 0, FL_BACKGROUND_COLOR);
  RsvgHandle *h = load_scene();
  if (!h || img.pt_width() != scene_px || !img.render_(n, n)) {
    if (h) g_object_unref(h);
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
  cairo_surface_t *ref = bare_render(h, n);
  const size_t ref_touched = ref ? touched_bare(ref, n) : 0;
  if (ref) cairo_surface_destroy(ref);
  const double diff = static_cast<double>(
      touched > ref_touched ? touched - ref_touched : ref_touched - touched);
  if (partial || !touched || diff > 0.001 * static_cast<double>(ref_touched)) {
    g_object_unref(h);
    state.SkipWithError("the image's raster does not match librsvg's render");
    return;
  }

  bool white = false;
  const double faults = page_faults();
  vb::run_paired(
      state, [] {},
      [&] {
        // Alternating the background colour: every call renders afresh.
        white = !white;
        img.bgcolor(white ? FL_WHITE : FL_BACKGROUND_COLOR);
        return img.render_(n, n);
      },
      [&] {
        cairo_surface_t *s = bare_render(h, n);
        if (!s) return false;
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
        cairo_surface_destroy(s);
        return true;
      });
  g_object_unref(h);
  // Both sides should fault in the same pages (none, when the allocator
  // reuses its heap): a difference here would be the allocator's doing.
  state.counters["faults"] = benchmark::Counter(
      page_faults() - faults, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_Render)
    ->Arg(160)
    ->Arg(1024)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vb::paired_setup);
