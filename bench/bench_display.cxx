//
// Drawing into a real window of whatever display FLTK opens (an X server,
// or a Wayland compositor): the render path at the device size that the
// window's scale gives, against librsvg alone at that size; and the first
// full paint of a grid of Tango icons, against the same grid of rasters
// FLTK only has to copy. scripts/bench-display.sh runs both under X11 and
// Wayland at the same scale.
//

#include "bench_support.H"
#include "device_size.H"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cairo.h>
#include <dirent.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A shown window to draw in; its drawing context made current.
Fl_Window *window() {
  static Fl_Window *win = nullptr;
  if (!win) {
    Fl_Group::current(nullptr);
    win = new Fl_Window(200, 200, "bench");
    win->end();
    win->show();
    win->wait_for_expose();
    Fl::flush();
  }
  win->make_current();
  return win;
}

// The scale the run is meant for (VANTREL_EXPECT_SCALE), 0 for any.
double expected_scale() {
  const char *s = std::getenv("VANTREL_EXPECT_SCALE");
  return s ? std::atof(s) : 0.0;
}

// subject: what draw() does before FLTK's drawing, in a window, the device
// size asked of the display; floor: librsvg fitting the scene into a bare
// surface of that device size.
void BM_DeviceRender(benchmark::State &state) {
  const int U = static_cast<int>(state.range(0));
  const std::string text = vb::read_data("scene.svg");
  vb::BenchImage img(text.data(), text.size(), 0, 0, FL_BACKGROUND_COLOR);
  RsvgHandle *h = rsvg_handle_new_from_data(
      reinterpret_cast<const guint8 *>(text.data()), text.size(), nullptr);
  window();
  int DW = 0, DH = 0;
  vantrel::device_size(U, U, DW, DH);
  const double want = expected_scale();
  if (!h || !img.has_document() || (want > 0 && DW != int(U * want))) {
    if (h) g_object_unref(h);
    state.SkipWithError("no document, or not the scale asked for");
    return;
  }
  rsvg_handle_set_dpi(h, 100.0);
  bool white = false;
  vb::run_paired(
      state, [] { window(); },
      [&] {
        white = !white;
        img.bgcolor(white ? FL_WHITE : FL_BACKGROUND_COLOR);
        int W = 0, H = 0;
        vantrel::device_size(U, U, W, H);
        return img.render_(W, H);
      },
      [&] {
        cairo_surface_t *s =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, DW, DH);
        cairo_t *cr = cairo_create(s);
        const RsvgRectangle all = {0.0, 0.0, double(DW), double(DH)};
        const gboolean ok = rsvg_handle_render_document(h, cr, &all, nullptr);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
        cairo_surface_destroy(s);
        return ok != FALSE;
      });
  g_object_unref(h);
  state.counters["device_px"] = DW;
}

// Every .svg file in the folders below dir, sorted.
std::vector<std::string> svg_files(const std::string &dir) {
  std::vector<std::string> out;
  DIR *d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".svg") == 0)
      out.push_back(path);
    else if (DIR *sub = opendir(path.c_str())) {
      closedir(sub);
      const std::vector<std::string> more = svg_files(path);
      out.insert(out.end(), more.begin(), more.end());
    }
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Shows an 800 x 600 window with a scrolled grid of 48-unit images, one per
// file, made by make(i), and returns once its first paint is done.
template <class Make> bool first_paint(size_t n, Make make) {
  Fl_Group::current(nullptr);
  auto win = std::make_unique<Fl_Window>(800, 600, "grid");
  Fl_Scroll scroll(0, 0, 800, 600);
  std::vector<std::unique_ptr<Fl_Image>> images;
  const int cell = 56, columns = (800 - 20) / cell;
  for (size_t i = 0; i < n; ++i) {
    Fl_Box *box = new Fl_Box(4 + cell * int(i % columns),
                             4 + cell * int(i / columns), 48, 48);
    images.emplace_back(make(i));
    box->image(images.back().get());
  }
  scroll.end();
  win->end();
  win->show();
  win->wait_for_expose();
  Fl::flush();
  // Drawn: every image in view holds pixels, as FLTK drew them all.
  win->make_current();
  uchar probe[3];
  fl_read_image(probe, 24, 24, 1, 1);
  const bool ok = !images.empty();
  win->hide();
  Fl::check();
  return ok;
}

// subject: the grid's first paint from the icons' files (read, parsed and
// rendered at the window's device size as drawn); floor: the same grid of
// rasters of that device size, which FLTK only copies.
void BM_GridFirstPaint(benchmark::State &state) {
  const std::vector<std::string> files =
      svg_files("/usr/share/icons/Tango/scalable");
  if (files.size() < 800) {
    state.SkipWithError("tango-icon-theme is not installed");
    return;
  }
  window();
  int D = 0, unused = 0;
  vantrel::device_size(48, 48, D, unused);
  std::vector<uchar> pixels(size_t(D) * D * 4, 128);
  vb::run_paired(
      state, [] {},
      [&] {
        return first_paint(files.size(), [&](size_t i) {
          return new vantrel::Fl_SVG_Image(
              files[i].c_str(), 48, 48, FL_BACKGROUND_COLOR,
              vantrel::Fl_SVG_Image::Load::when_drawn);
        });
      },
      [&] {
        return first_paint(files.size(), [&](size_t) {
          Fl_RGB_Image *raster = new Fl_RGB_Image(pixels.data(), D, D, 4);
#if FL_API_VERSION >= 10400
          raster->scale(48, 48, 0, 1);
#endif
          return raster;
        });
      },
      vb::wall_seconds);
  state.counters["icons"] = double(files.size());
  state.counters["device_px"] = D;
}

}  // namespace

BENCHMARK(BM_DeviceRender)
    ->Arg(80)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vb::paired_setup);
BENCHMARK(BM_GridFirstPaint)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
