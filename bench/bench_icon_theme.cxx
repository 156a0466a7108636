//
// Icon themes: start-up to the first full paint of a window (plain or
// double-buffered) showing every Tango icon at 48 px in a scrolled grid,
// with icons from Fl_Icon_Theme (parsed when first drawn, or in the
// background) against one Fl_SVG_Image constructor per icon in the same
// kind of window; and look-ups by name against Adwaita.
//

#include "bench_support.H"

#include "Fl_Icon_Theme.H"
#include "Fl_SVG_Image.H"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const char icons[] = "/usr/share/icons";

// The names of the SVG files below folder, sorted.
std::vector<std::string> svg_names(const std::string &folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto &e :
       std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (e.path().extension() == ".svg") out.push_back(e.path().stem());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool display_ready() {
  static const bool ready = [] {
    if (std::getenv("DISPLAY") == nullptr) return false;
    fl_open_display();
    return true;
  }();
  return ready;
}

// How the icons of a window load.
enum class Loading { eager, when_drawn, in_background };

// Shows a window of class Window with a scrolled grid of 56 x 56 cells, one
// icon each, made by make(name), and returns when its first paint is done:
// every icon in view rendered (in the background, as many paints as that
// takes), and, when lazy, the last one not.
template <class Window, class Make>
bool first_paint(const std::vector<std::string> &names, Make make,
                 Loading loading) {
  std::vector<std::unique_ptr<Fl_Image>> images;
  images.reserve(names.size());
  auto win = std::make_unique<Window>(800, 600, "icons");
  auto *scroll = new Fl_Scroll(0, 0, 800, 600);
  const int per_row = 780 / 56;
  for (size_t i = 0; i < names.size(); ++i) {
    const int col = static_cast<int>(i) % per_row;
    const int row = static_cast<int>(i) / per_row;
    auto *box = new Fl_Box(FL_FLAT_BOX, col * 56, row * 56, 56, 56, nullptr);
    images.emplace_back(make(names[i]));
    box->image(images.back().get());
  }
  scroll->end();
  win->end();
  win->show();
  win->wait_for_expose();
  Fl::flush();
  XSync(fl_display, False);
  const size_t in_view = static_cast<size_t>(per_row) * (600 / 56 + 1);
  const auto all_in_view = [&] {
    for (size_t i = 0; i < in_view && i < images.size(); ++i) {
      auto *svg = dynamic_cast<vantrel::Fl_SVG_Image *>(images[i].get());
      if (!svg || !svg->rendered()) return false;
    }
    return true;
  };
  if (loading == Loading::in_background) {
    for (int spins = 0; spins < 100000 && !all_in_view(); ++spins)
      Fl::wait(0.001);
    Fl::flush();
    XSync(fl_display, False);
  }
  auto *last = dynamic_cast<vantrel::Fl_SVG_Image *>(images.back().get());
  const bool ok =
      last && all_in_view() && (loading == Loading::eager || !last->rendered());
  win->hide();
  Fl::check();
  return ok;
}

// The first paint in a window of class Window, icons loaded as loading
// says, against one constructor per icon in the same kind of window.
template <class Window>
void tango_first_paint(benchmark::State &state, Loading loading) {
  if (!display_ready()) {
    state.SkipWithError("needs an X server (scripts/with-x.sh)");
    return;
  }
  const std::vector<std::string> names =
      svg_names(std::string(icons) + "/Tango/scalable");
  if (names.size() < 800) {
    state.SkipWithError("tango-icon-theme is not installed");
    return;
  }
  Fl_Icon_Theme tango("Tango");
  tango.search_path(icons);
  std::vector<std::string> files;
  for (const std::string &n : names) files.push_back(tango.file(n.c_str(), 48));
  const size_t budget = vantrel::Fl_SVG_Image::cache_budget();
  vb::run_paired(
      state,
      [&] {
        // No parse kept from the run before.
        vantrel::Fl_SVG_Image::cache_budget(0);
        vantrel::Fl_SVG_Image::cache_budget(budget);
      },
      [&] {
        // The theme's folders listed, icons made by name: start-up.
        Fl_Icon_Theme theme("Tango");
        theme.search_path(icons);
        theme.load(loading == Loading::in_background
                       ? vantrel::Fl_SVG_Image::Load::in_background
                       : vantrel::Fl_SVG_Image::Load::when_drawn);
        return first_paint<Window>(
            names,
            [&](const std::string &n) { return theme.get(n.c_str(), 48); },
            loading);
      },
      [&] {
        size_t i = 0;
        return first_paint<Window>(
            names,
            [&](const std::string &) {
              return new vantrel::Fl_SVG_Image(files[i++].c_str(), 48, 48,
                                               FL_BACKGROUND_COLOR);
            },
            Loading::eager);
      },
      vb::wall_seconds);
  state.counters["icons"] = static_cast<double>(names.size());
}

// Argument 0: icons loaded when drawn; 1: in the background.
void BM_TangoFirstPaint(benchmark::State &state) {
  tango_first_paint<Fl_Window>(state, state.range(0) ? Loading::in_background
                                                     : Loading::when_drawn);
}

// Most programs draw into double-buffered windows: icons loaded in the
// background there.
void BM_TangoFirstPaintDoubleBuffered(benchmark::State &state) {
  tango_first_paint<Fl_Double_Window>(state, Loading::in_background);
}

void BM_AdwaitaLookup(benchmark::State &state) {
  std::vector<std::string> names =
      svg_names(std::string(icons) + "/Adwaita/scalable");
  if (names.size() < 250) {
    state.SkipWithError("adwaita-icon-theme is not installed");
    return;
  }
  // 1,000 names: three of four found as they are, one of four only
  // through its fallback ("-rtl-extra" dropped twice).
  std::vector<std::string> asked;
  for (size_t i = 0; asked.size() < 1000; ++i) {
    const std::string &n = names[i % names.size()];
    asked.push_back(i % 4 == 3 ? n + "-rtl-extra" : n);
  }
  Fl_Icon_Theme adwaita("Adwaita");
  adwaita.search_path(icons);
  std::vector<std::string> found;
  for (const std::string &n : asked)
    found.push_back(adwaita.file(n.c_str(), 16));
  if (std::count(found.begin(), found.end(), "") != 0) {
    state.SkipWithError("a name was not found");
    return;
  }
  vb::run_paired(
      state, [] {},
      [&] {
        size_t hits = 0;
        for (const std::string &n : asked)
          hits += !adwaita.file(n.c_str(), 16).empty();
        return hits == asked.size();
      },
      // Floor: one access() per name, the least a look-up that asks the
      // file system would cost.
      [&] {
        size_t hits = 0;
        for (const std::string &f : found) hits += access(f.c_str(), R_OK) == 0;
        return hits == found.size();
      });
  state.counters["per_lookup_us"] =
      state.counters["subject"] / static_cast<double>(asked.size()) * 1e6;
}

// The first look-up of a theme object, which lists the theme's folders.
void BM_AdwaitaListing(benchmark::State &state) {
  for (auto _ : state) {
    Fl_Icon_Theme adwaita("Adwaita");
    adwaita.search_path(icons);
    benchmark::DoNotOptimize(adwaita.file("folder", 48));
  }
}

}  // namespace

BENCHMARK(BM_TangoFirstPaint)
    ->Apply(vb::paired_setup)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TangoFirstPaintDoubleBuffered)
    ->Apply(vb::paired_setup)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdwaitaLookup)
    ->Apply(vb::paired_setup)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdwaitaListing)->Unit(benchmark::kMillisecond);
