//
// Runs the benchmarks and prints, after the usual table, each benchmark's
// time as a ratio of its floor measured in the same run.
//
//   vantrel_bench [benchmark flags] [--strict]
//
// The ratios use CPU time: the lowest of the repetitions (the run least
// disturbed by other work on the machine) and, beside it, the median.
// The exit status is 2 when a benchmark reported an error (a wrong result,
// a failed render); with --strict it is 1 when a ratio misses its target.
//

#include "bench_support.H"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Pair {
  const char *label;
  const char *subject;
  const char *floor;
  double target;  // 0: reported without a target
};

const Pair pairs[] = {
    {"render path / bare librsvg, 160x160", "BM_RenderPath/160",
     "BM_RenderLibrsvg/160", 0},
    {"render path / bare librsvg, 1024x1024", "BM_RenderPath/1024",
     "BM_RenderLibrsvg/1024", 1.10},
    {"render path / bare librsvg, 4096x4096", "BM_RenderPath/4096",
     "BM_RenderLibrsvg/4096", 0},
    {"convert+flatten / memcpy, scene 1024x1024", "BM_PixelPasses",
     "BM_PixelMemcpy", 2.0},
    {"convert+flatten / memcpy, all pixels partial (worst case)",
     "BM_PixelPassesAllPartial", "BM_PixelMemcpy", 0},
    {"decompGZ / zlib one-call inflate, 1 MiB", "BM_DecompGZ/1",
     "BM_ZlibInflate/1", 1.25},
    {"decompGZ / zlib one-call inflate, 8 MiB", "BM_DecompGZ/8",
     "BM_ZlibInflate/8", 1.25},
    {"decompGZ / zlib one-call inflate, 64 MiB", "BM_DecompGZ/64",
     "BM_ZlibInflate/64", 1.25},
    {"decompGZ / zlib inflate into a reused buffer, 64 MiB (reference)",
     "BM_DecompGZ/64", "BM_ZlibInflateReused/64", 0},
};

// Linearity: time per inflated byte at 64 MiB against 1 MiB (1.0 =
// linear). The floor itself is not quite linear (a fresh 64 MiB buffer
// costs page faults that a reused 1 MiB one does not), so the target is on
// decompGZ's overhead over the floor: its ratio at 64 MiB against its
// ratio at 1 MiB.
struct Scaling {
  const char *label;
  const char *large;
  const char *small;
  const char *large_floor;  // null: plain time per byte
  const char *small_floor;
  double factor;            // large size / small size
  double target;
};

const Scaling scalings[] = {
    {"decompGZ time per byte, 64 MiB / 1 MiB", "BM_DecompGZ/64",
     "BM_DecompGZ/1", nullptr, nullptr, 64, 0},
    {"zlib one-call time per byte, 64 MiB / 1 MiB (reference)",
     "BM_ZlibInflate/64", "BM_ZlibInflate/1", nullptr, nullptr, 64, 0},
    {"decompGZ / zlib at 64 MiB, over the same at 1 MiB", "BM_DecompGZ/64",
     "BM_DecompGZ/1", "BM_ZlibInflate/64", "BM_ZlibInflate/1", 1, 1.25},
};

struct Times {
  std::vector<double> samples;  // seconds, one per repetition
  double agg_min = 0, agg_median = 0;
  double min() const {
    return samples.empty() ? agg_min
                           : *std::min_element(samples.begin(), samples.end());
  }
  double median() const {
    if (samples.empty()) return agg_median;
    std::vector<double> v(samples);
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
};

class RatioReporter : public benchmark::ConsoleReporter {
  std::map<std::string, Times> times_;
  int errors_ = 0;

public:
  int errors() const { return errors_; }

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.error_occurred) {
        ++errors_;
        continue;
      }
      const double s =
          r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      Times &t = times_[r.run_name.str()];
      if (r.run_type == Run::RT_Iteration) t.samples.push_back(s);
      else if (r.aggregate_name == "min") t.agg_min = s;
      else if (r.aggregate_name == "median") t.agg_median = s;
    }
  }

  // Prints the ratio lines; returns the number of targets missed.
  int print_ratios() const {
    int missed = 0;
    std::printf("\n");
    auto line = [&missed](const char *label, double best, double median,
                          double target) {
      std::printf("ratio: %-66s %6.3f  (median %6.3f)", label, best, median);
      if (target > 0) {
        const bool ok = best <= target;
        missed += !ok;
        std::printf("  target <= %.2f: %s", target, ok ? "met" : "MISSED");
      }
      std::printf("\n");
    };
    for (const Pair &p : pairs) {
      const Times *s = find(p.subject), *f = find(p.floor);
      if (!s || !f || s->min() <= 0 || f->min() <= 0) continue;
      line(p.label, s->min() / f->min(), s->median() / f->median(), p.target);
    }
    for (const Scaling &c : scalings) {
      const Times *l = find(c.large), *s = find(c.small);
      if (!l || !s || l->min() <= 0 || s->min() <= 0) continue;
      double best = l->min() / s->min() / c.factor;
      double median = l->median() / s->median() / c.factor;
      if (c.large_floor) {
        const Times *lf = find(c.large_floor), *sf = find(c.small_floor);
        if (!lf || !sf || lf->min() <= 0 || sf->min() <= 0) continue;
        best /= lf->min() / sf->min() / c.factor;
        median /= lf->median() / sf->median() / c.factor;
      }
      line(c.label, best, median, c.target);
    }
    std::fflush(stdout);
    return missed;
  }

private:
  const Times *find(const char *name) const {
    auto it = times_.find(name);
    return it == times_.end() ? nullptr : &it->second;
  }
};

} // namespace

int main(int argc, char **argv) {
  bool strict = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--strict") == 0) strict = true;
    else argv[kept++] = argv[i];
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
