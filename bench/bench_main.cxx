//
// Runs the benchmarks and prints, after the usual table, each benchmark's
// time as a ratio of its floor measured in the same run.
//
//   vantrel_bench [benchmark flags] [--strict]
//
// Each benchmark times its subject and its floor alternately, iteration by
// iteration, so that the ratio does not depend on what else the machine
// was doing at the time. A ratio line gives the median over the
// repetitions of each repetition's median ratio, and the lowest.
// The exit status is 2 when a benchmark reported an error (a wrong result,
// a failed render); with --strict it is 1 when a ratio misses its target.
//

#include "bench_support.H"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Target {
  const char *label;
  const char *name;  // benchmark run name
  double target;     // 0: reported without a target
};

const Target targets[] = {
    {"skinned window redraw (200 widgets) / gtk+ scheme", "BM_SkinRedraw", 1.5},
    {"skinned window first paint (every raster rendered) / gtk+ scheme",
     "BM_SkinFirstPaint", 0},
    {"skinned window resize (50 sizes) / gtk+ scheme, per frame",
     "BM_SkinResize", 1.5},
    {"render path / bare librsvg, 160x160", "BM_Render/160", 0},
    {"render path / bare librsvg, 1024x1024", "BM_Render/1024", 1.10},
    {"render path / bare librsvg, 4096x4096", "BM_Render/4096", 0},
    {"convert+flatten / memcpy, scene 1024x1024", "BM_PixelPasses", 2.0},
    {"convert+flatten / memcpy, all pixels partial (worst case)",
     "BM_PixelPassesAllPartial", 0},
    {"convert+flatten / memcpy, scene, baseline copy",
     "BM_PixelPasses/baseline", 0},
    {"convert+flatten / memcpy, scene, AVX2 copy", "BM_PixelPasses/avx2", 0},
    {"convert+flatten / memcpy, scene, AVX-512 copy", "BM_PixelPasses/avx512",
     0},
    {"convert+flatten / memcpy, all partial, baseline copy",
     "BM_PixelPassesAllPartial/baseline", 0},
    {"convert+flatten / memcpy, all partial, AVX2 copy",
     "BM_PixelPassesAllPartial/avx2", 0},
    {"convert+flatten / memcpy, all partial, AVX-512 copy",
     "BM_PixelPassesAllPartial/avx512", 0},
    {"convert+unpremultiply / memcpy, scene 1024x1024", "BM_PixelUnpremultiply",
     2.0},
    {"convert+unpremultiply / memcpy, all pixels partial (worst case)",
     "BM_PixelUnpremultiplyAllPartial", 0},
    {"convert+unpremultiply / memcpy, scene, baseline copy",
     "BM_PixelUnpremultiply/baseline", 0},
    {"convert+unpremultiply / memcpy, scene, AVX2 copy",
     "BM_PixelUnpremultiply/avx2", 0},
    {"convert+unpremultiply / memcpy, scene, AVX-512 copy",
     "BM_PixelUnpremultiply/avx512", 0},
    {"convert+unpremultiply / memcpy, all partial, baseline copy",
     "BM_PixelUnpremultiplyAllPartial/baseline", 0},
    {"convert+unpremultiply / memcpy, all partial, AVX2 copy",
     "BM_PixelUnpremultiplyAllPartial/avx2", 0},
    {"convert+unpremultiply / memcpy, all partial, AVX-512 copy",
     "BM_PixelUnpremultiplyAllPartial/avx512", 0},
    {"inflate_stream / zlib one-call inflate, 1 MiB", "BM_Inflate/1", 1.25},
    {"inflate_stream / zlib one-call inflate, 8 MiB", "BM_Inflate/8", 1.25},
    {"inflate_stream / zlib one-call inflate, 64 MiB", "BM_Inflate/64", 1.25},
    {"inflate_stream / zlib, zlib-wrapped stream, 1 MiB (reference)",
     "BM_InflateZlib/1", 0},
    {"inflate_stream / zlib, zlib-wrapped stream, 8 MiB (reference)",
     "BM_InflateZlib/8", 0},
    {"inflate_stream / zlib, zlib-wrapped stream, 64 MiB (reference)",
     "BM_InflateZlib/64", 0},
    {"inflate_stream / zlib into a reused buffer, 64 MiB (reference)",
     "BM_InflateReused/64", 0},
    {"stylesheet() + render / librsvg parse + stylesheet + render, scene",
     "BM_Restyle/0", 0},
    {"stylesheet() + render / librsvg parse + ..., 20-icon sheet 480x24",
     "BM_Restyle/1", 0},
    {"stylesheet() + render / librsvg parse + ..., one icon 24x24",
     "BM_Restyle/2", 0},
    {"element of a 20-icon sheet / a document of that icon, 24x24",
     "BM_SheetElement", 0},
    {"copy(W, H) / render in an existing image, Tango icon 160x160",
     "BM_Copy/160", 1.10},
    {"copy(W, H) / render in an existing image, Tango icon 1024x1024",
     "BM_Copy/1024", 1.10},
    {"Fl_Shared_Image::get() / file constructor, Tango icon", "BM_SharedLoad/0",
     0},
    {"Fl_Shared_Image::get() / file constructor + render at its size",
     "BM_SharedLoad/1", 0},
    {"render, parse dropped / from a kept parse, 24x24",
     "BM_RerenderDropped/24", 0},
    {"render, parse dropped / from a kept parse, 1024x1024",
     "BM_RerenderDropped/1024", 0},
    {"render, parse dropped / bare parse + render from a kept parse, 24x24",
     "BM_RerenderDroppedVsParse/24", 1.10},
    {"render, parse dropped / bare parse + render, kept parse, 1024x1024",
     "BM_RerenderDroppedVsParse/1024", 1.10},
    {"draw again at the same size / render from a kept parse, 24x24",
     "BM_DrawAgain/24", 0},
    {"draw again at the same size / render from a kept parse, 1024x1024",
     "BM_DrawAgain/1024", 0},
    {"RSS growth / 32 MiB, 846 Tango icons at 24x24, default budget",
     "BM_TangoMemory/default_budget", 1.0},
    {"RSS growth / 32 MiB, 846 Tango icons at 24x24, budget 0",
     "BM_TangoMemory/no_budget", 0},
    {"RSS growth / 32 MiB, 846 Tango icons at 24x24, unlimited budget",
     "BM_TangoMemory/unlimited_budget", 0},
    {"first paint, 846 Tango icons by name, loaded when drawn / one "
     "constructor each",
     "BM_TangoFirstPaint/0", 0},
    {"first paint, 846 Tango icons by name, loaded in the background / one "
     "constructor each",
     "BM_TangoFirstPaint/1", 0.25},
    {"first paint in an Fl_Double_Window, 846 Tango icons by name, loaded in "
     "the background / one constructor each",
     "BM_TangoFirstPaintDoubleBuffered", 0.25},
    {"1,000 look-ups by name in Adwaita / one access() each",
     "BM_AdwaitaLookup", 0},
    {"first paint, 50-icon toolbar, warm raster cache / PNG files",
     "BM_CacheStart/0/0", 1.5},
    {"first paint, 50-icon toolbar, cold raster cache / no cache",
     "BM_CacheStart/0/1", 1.1},
    {"first paint, 846-icon grid, warm raster cache / PNG files",
     "BM_CacheStart/1/0", 1.5},
    {"first paint, 846-icon grid, cold raster cache / no cache",
     "BM_CacheStart/1/1", 1.1},
    {"hostile index.theme, first look-up: worse of time / 100 ms and peak / "
     "32 MiB, Inherits chain of 20,000 themes",
     "BM_HostileTheme/chain", 1.0},
    {"the same, Directories= one directory repeated to 4 MiB",
     "BM_HostileTheme/repeats", 1.0},
    {"the same, Inherits= 400,000 names of no theme", "BM_HostileTheme/names",
     1.0},
    {"isolated render path / in-process, 160x160", "BM_IsolatedRender/160",
     1.10},
    {"isolated render path / in-process, 1024x1024", "BM_IsolatedRender/1024",
     1.10},
    {"isolated load / in-process load, scene", "BM_IsolatedLoad", 0},
    {"helper start-up + tiny load / spawn of /bin/true", "BM_HelperStartup", 0},
};

// Values of one counter of one benchmark, one per repetition (or the
// aggregates, when only those are reported).
struct Samples {
  std::vector<double> values;
  double agg_min = 0, agg_median = 0;
  double lowest() const {
    return values.empty() ? agg_min
                          : *std::min_element(values.begin(), values.end());
  }
  double middle() const {
    return values.empty() ? agg_median : vb::median(values);
  }
};

// Whether a run ended in an error: Google Benchmark before 1.8 has the
// member error_occurred, later releases say so in skipped.
template <typename R>
auto failed(const R &r, int) -> decltype(static_cast<bool>(r.error_occurred)) {
  return r.error_occurred;
}
template <typename R>
auto failed(const R &r, long)
    -> decltype(r.skipped == decltype(r.skipped)::SkippedWithError) {
  return r.skipped == decltype(r.skipped)::SkippedWithError;
}

class RatioReporter : public benchmark::ConsoleReporter {
  // (run name, counter) -> samples
  std::map<std::pair<std::string, std::string>, Samples> samples_;
  int errors_ = 0;

  const Samples *find(const std::string &name, const char *counter) const {
    auto it = samples_.find({name, counter});
    return it == samples_.end() ? nullptr : &it->second;
  }

public:
  // Colours only on a terminal.
  RatioReporter()
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  int errors() const { return errors_; }

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (failed(r, 0)) {
        ++errors_;
        continue;
      }
      for (const auto &c : r.counters) {
        // Function name and arguments only, without "/manual_time".
        const std::string name =
            r.run_name.function_name +
            (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
        Samples &s = samples_[{name, c.first}];
        if (r.run_type == Run::RT_Iteration)
          s.values.push_back(c.second);
        else if (r.aggregate_name == "min")
          s.agg_min = c.second;
        else if (r.aggregate_name == "median")
          s.agg_median = c.second;
      }
    }
  }

  // Prints the ratio lines; returns the number of targets missed.
  int print_ratios() const {
    int missed = 0;
    std::printf("\n");
    auto line = [&missed](const std::string &label, double mid, double low,
                          double target) {
      std::printf("ratio: %-68s %6.3f  (lowest %6.3f)", label.c_str(), mid,
                  low);
      if (target > 0) {
        const bool ok = mid <= target;
        missed += !ok;
        std::printf("  target <= %.2f: %s", target, ok ? "met" : "MISSED");
      }
      std::printf("\n");
    };
    for (const Target &t : targets)
      if (const Samples *s = find(t.name, "ratio"))
        line(t.label, s->middle(), s->lowest(), t.target);

    // Linearity of the inflation: the inflater's time per byte at 64 MiB
    // against 1 MiB, for information, and its overhead over the floor at
    // 64 MiB against that at 1 MiB (1.0: grows exactly as the floor does;
    // a fresh 64 MiB buffer costs the floor page faults that a reused 1 MiB
    // one does not, so the floor itself is not quite linear).
    const Samples *s64 = find("BM_Inflate/64", "subject"),
                  *s1 = find("BM_Inflate/1", "subject"),
                  *f64 = find("BM_Inflate/64", "floor"),
                  *f1 = find("BM_Inflate/1", "floor"),
                  *r64 = find("BM_Inflate/64", "ratio"),
                  *r1 = find("BM_Inflate/1", "ratio");
    if (s64 && s1 && s1->middle() > 0)
      line("inflate_stream time per byte, 64 MiB / 1 MiB",
           s64->middle() / s1->middle() / 64, s64->lowest() / s1->lowest() / 64,
           0);
    if (f64 && f1 && f1->middle() > 0)
      line("zlib one-call time per byte, 64 MiB / 1 MiB (reference)",
           f64->middle() / f1->middle() / 64, f64->lowest() / f1->lowest() / 64,
           0);
    if (r64 && r1 && r1->middle() > 0)
      line("inflate_stream / zlib ratio, 64 MiB over 1 MiB (linearity)",
           r64->middle() / r1->middle(), r64->lowest() / r1->lowest(), 1.25);
    std::fflush(stdout);
    return missed;
  }
};

}  // namespace

int main(int argc, char **argv) {
  // glibc moves its thresholds for mapping large blocks and for trimming
  // the heap as a program runs, so whether a render's buffers land on pages
  // already mapped or on fresh pages that must be faulted in (which costs
  // more than the render in some virtual machines) would depend on which
  // benchmarks ran before. Fixed thresholds give every benchmark and its
  // floor the same allocator: blocks below 32 MiB come from a heap that is
  // never trimmed, larger ones are mapped afresh every time, for both.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // The raster cache stays off unless a benchmark turns it on
  // for the processes it starts: every other one measures rendering.
  setenv("VANTREL_RASTER_CACHE", "0", 0);

  bool strict = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--strict") == 0)
      strict = true;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const int missed = reporter.print_ratios();
  benchmark::Shutdown();
  if (reporter.errors()) {
    std::fprintf(stderr, "%d benchmark run(s) reported an error\n",
                 reporter.errors());
    return 2;
  }
  return strict && missed ? 1 : 0;
}
