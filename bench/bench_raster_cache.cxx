//
// The raster cache at start-up: fresh processes
// (vantrel_first_paint) showing a toolbar of 50 Tango icons at 24 px, or
// the grid of all 846 Tango icons at 48 px, up to their first paint. With
// a warm cache against the same icons from PNG files; with a cold cache
// (written as it goes) against no cache.
//

#include "bench_support.H"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

const std::string tango = VANTREL_TANGO_DIR;  // .../Tango/scalable
const std::string tango_png24 = tango + "/../24x24";
const std::string work = VANTREL_BENCH_WORK;

// The results of one run of vantrel_first_paint; empty when it failed.
using Results = std::map<std::string, double>;

Results run_child(const char *layout, const char *kind, const std::string &list,
                  const std::vector<std::string> &env) {
  // The environment, with this run's cache settings in place of any given.
  std::vector<std::string> strings;
  for (char **e = environ; *e; ++e)
    if (std::strncmp(*e, "XDG_CACHE_HOME=", 15) != 0 &&
        std::strncmp(*e, "VANTREL_RASTER_CACHE=", 21) != 0)
      strings.push_back(*e);
  strings.insert(strings.end(), env.begin(), env.end());
  return vb::run_program({VANTREL_FIRST_PAINT_PROGRAM, layout, kind, list},
                         &strings);
}

// Writes the list of files and returns its path.
std::string write_list(const std::string &name,
                       const std::vector<std::string> &files) {
  fs::create_directories(work);
  const std::string path = work + "/" + name;
  std::ofstream out(path, std::ios::trunc);
  for (const std::string &f : files) out << f << '\n';
  return path;
}

// The toolbar: the first 50 actions icons (by name) that Tango has both
// as SVG and as a 24 x 24 PNG.
bool toolbar_lists(std::string &svg_list, std::string &png_list) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(tango + "/actions", ec))
    if (e.path().extension() == ".svg" &&
        fs::exists(tango_png24 + "/actions/" + e.path().stem().string() +
                   ".png"))
      names.push_back(e.path().stem());
  std::sort(names.begin(), names.end());
  if (names.size() < 50) return false;
  names.resize(50);
  std::vector<std::string> svgs, pngs;
  for (const std::string &n : names) {
    svgs.push_back(tango + "/actions/" + n + ".svg");
    pngs.push_back(tango_png24 + "/actions/" + n + ".png");
  }
  svg_list = write_list("toolbar-svg.txt", svgs);
  png_list = write_list("toolbar-png.txt", pngs);
  return true;
}

// The grid: every Tango SVG, and the same icons as 48 x 48 PNG files
// rendered once with librsvg into the work folder.
bool grid_lists(std::string &svg_list, std::string &png_list) {
  std::vector<std::string> svgs, pngs;
  std::error_code ec;
  for (const auto &e : fs::recursive_directory_iterator(tango, ec))
    if (e.path().extension() == ".svg") svgs.push_back(e.path());
  std::sort(svgs.begin(), svgs.end());
  if (svgs.size() < 800) return false;
  const std::string folder = work + "/tango48";
  fs::create_directories(folder);
  for (size_t i = 0; i < svgs.size(); ++i) {
    const std::string png = folder + "/" + std::to_string(i) + ".png";
    pngs.push_back(png);
    if (fs::exists(png)) continue;
    RsvgHandle *h = rsvg_handle_new_from_file(svgs[i].c_str(), nullptr);
    if (!h) return false;
    cairo_surface_t *s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
    cairo_t *cr = cairo_create(s);
    const RsvgRectangle viewport = {0, 0, 48, 48};
    const bool ok = rsvg_handle_render_document(h, cr, &viewport, nullptr);
    cairo_destroy(cr);
    if (ok) cairo_surface_write_to_png(s, png.c_str());
    cairo_surface_destroy(s);
    g_object_unref(h);
  }
  svg_list = write_list("grid-svg.txt", svgs);
  png_list = write_list("grid-png.txt", pngs);
  return true;
}

size_t files_in(const std::string &folder) {
  std::error_code ec;
  size_t n = 0;
  for (const auto &e : fs::directory_iterator(folder, ec))
    n += !e.is_directory();
  (void)ec;
  return n;
}

// Arguments: layout (0 toolbar, 1 grid), comparison (0: a warm cache
// against PNG files; 1: a cold cache against no cache). Timed by the
// children's own clocks: from main() to the end of the first paint.
void BM_CacheStart(benchmark::State &state) {
  const bool grid = state.range(0) == 1;
  const bool cold = state.range(1) == 1;
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X server (scripts/with-x.sh)");
    return;
  }
  std::string svg_list, png_list;
  if (!(grid ? grid_lists(svg_list, png_list)
             : toolbar_lists(svg_list, png_list))) {
    state.SkipWithError("tango-icon-theme is not installed");
    return;
  }
  const char *layout = grid ? "grid" : "toolbar";
  const std::string home = work + "/cache-" + layout;
  const std::string folder = home + "/vantrel";
  const std::vector<std::string> on = {"XDG_CACHE_HOME=" + home,
                                       "VANTREL_RASTER_CACHE=1"};
  const std::vector<std::string> off = {"XDG_CACHE_HOME=" + home,
                                        "VANTREL_RASTER_CACHE=0"};
  std::error_code ec;
  fs::remove_all(home, ec);
  // A warm cache: one run to fill it.
  if (!cold && run_child(layout, "svg", svg_list, on).empty()) {
    state.SkipWithError("the first run failed");
    return;
  }
  std::vector<double> ts, tf, ratios, icon_ratios, ts_icons, tf_icons,
      cpu_ratios;
  bool subject_first = true;
  for (auto _ : state) {
    Results s, f;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == subject_first) {
        if (cold) fs::remove_all(home, ec);
        s = run_child(layout, "svg", svg_list, on);
        // A warm start parses nothing; a cold one writes the cache.
        const bool right =
            !s.empty() &&
            (cold ? s["parses"] > 0 && files_in(folder) > 0 : s["parses"] == 0);
        if (!right) s.clear();
      } else {
        if (cold) fs::remove_all(home, ec);
        f = run_child(layout, cold ? "svg" : "png", cold ? svg_list : png_list,
                      off);
        // Without the cache nothing is written.
        if (cold && fs::exists(folder)) f.clear();
      }
    }
    if (s.empty() || f.empty()) {
      state.SkipWithError("wrong result");
      return;
    }
    subject_first = !subject_first;
    const double a = s["start_to_paint"], b = f["start_to_paint"];
    state.SetIterationTime(a + b);
    ts.push_back(a);
    tf.push_back(b);
    ratios.push_back(a / b);
    ts_icons.push_back(s["icons_to_paint"]);
    tf_icons.push_back(f["icons_to_paint"]);
    icon_ratios.push_back(s["icons_to_paint"] / f["icons_to_paint"]);
    if (f["icons_cpu"] > 0)
      cpu_ratios.push_back(s["icons_cpu"] / f["icons_cpu"]);
  }
  state.counters["subject"] = vb::median(ts);
  state.counters["floor"] = vb::median(tf);
  state.counters["ratio"] = vb::median(ratios);
  // From the first icon made to the end of the paint, leaving out the
  // program's own start and the display's opening.
  state.counters["subject_icons"] = vb::median(ts_icons);
  state.counters["floor_icons"] = vb::median(tf_icons);
  state.counters["icons_ratio"] = vb::median(icon_ratios);
  // The processor time of the same (all threads): on a busy machine the
  // wall clock mostly measures waiting for a processor.
  state.counters["icons_cpu_ratio"] = vb::median(cpu_ratios);
  fs::remove_all(home, ec);
}

}  // namespace

BENCHMARK(BM_CacheStart)
    ->Apply(vb::paired_setup)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheStart)
    ->Apply(vb::paired_setup)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
