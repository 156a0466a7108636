//
// Loads in the background when slow documents use up the workers: a fresh
// process (vantrel_first_paint background) shows 100 documents that each
// overrun the time limit, then 100 Tango icons at 24 px, all loaded in the
// background, against the same icons without the slow documents. Timed:
// the innocent icons' first paint (from the first image made until every
// icon shows) and the exit (from then until the process has ended).
//

#include "bench_support.H"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

const std::string work = VANTREL_BENCH_WORK;
// The time limit of the runs, in seconds.
const char limit[] = "0.5";

// A document whose own stylesheet keeps librsvg busy for more than half a
// second: each of 5000 rules matched against each of 5000 elements.
std::string slow_document(int salt) {
  std::string doc = "<svg xmlns='http://www.w3.org/2000/svg' width='24' "
                    "height='24'><style>";
  const int n = 5000;
  for (int i = 0; i < n; ++i) doc += "rect:not(.c" + std::to_string(i) + "){}";
  doc += "</style><!-- " + std::to_string(salt) + " -->";
  for (int i = 0; i < n; ++i) doc += "<rect/>";
  return doc + "</svg>";
}

// Writes the lists: 100 slow documents, and the first 100 Tango icons by
// path. False when Tango is not installed.
bool lists(std::string &slow, std::string &icons) {
  std::vector<std::string> svgs;
  std::error_code ec;
  for (const auto &e : fs::recursive_directory_iterator(VANTREL_TANGO_DIR, ec))
    if (e.path().extension() == ".svg") svgs.push_back(e.path());
  std::sort(svgs.begin(), svgs.end());
  if (svgs.size() < 100) return false;
  const std::string folder = work + "/slow";
  fs::create_directories(folder);
  slow = work + "/slow.txt";
  icons = work + "/innocent.txt";
  std::ofstream slow_list(slow, std::ios::trunc);
  for (int i = 0; i < 100; ++i) {
    const std::string path = folder + "/" + std::to_string(i) + ".svg";
    std::ofstream(path, std::ios::trunc) << slow_document(i);
    slow_list << path << '\n';
  }
  std::ofstream icon_list(icons, std::ios::trunc);
  for (int i = 0; i < 100; ++i) icon_list << svgs[i] << '\n';
  return true;
}

struct Run {
  double paint = -1, exit = -1, longest_draw = -1;
};

// One run, with the slow documents ("-": none); paint < 0 when it failed.
Run run(const std::string &icons, const std::string &slow) {
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e)
    if (std::strncmp(*e, "VANTREL_RASTER_CACHE=", 21) != 0) env.push_back(*e);
  env.push_back("VANTREL_RASTER_CACHE=0");
  const double start = vb::wall_seconds();
  double seconds = 0;
  std::map<std::string, double> r = vb::run_program(
      {VANTREL_FIRST_PAINT_PROGRAM, "background", limit, icons, slow}, &env,
      &seconds);
  Run out;
  if (r.empty()) return out;
  out.paint = r["icons_to_paint"];
  out.exit = start + seconds - r["painted_at"];
  out.longest_draw = r["longest_draw"];
  return out;
}

// The innocent icons' first paint and the exit with 100 slow documents
// drawn first (subject) and without them (floor), runs taking turns;
// "longest_draw" is the longest one draw() took in either.
void BM_SlowDocumentsUseUpTheWorkers(benchmark::State &state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X server (scripts/with-x.sh)");
    return;
  }
  std::string slow, icons;
  if (!lists(slow, icons)) {
    state.SkipWithError("tango-icon-theme is not installed");
    return;
  }
  std::vector<double> sp, fp, se, fe, paint_ratios, draws;
  bool subject_first = true;
  for (auto _ : state) {
    Run s, f;
    for (int turn = 0; turn < 2; ++turn)
      if ((turn == 0) == subject_first)
        s = run(icons, slow);
      else
        f = run(icons, "-");
    if (s.paint < 0 || f.paint < 0) {
      state.SkipWithError("a run failed");
      return;
    }
    subject_first = !subject_first;
    state.SetIterationTime(s.paint + f.paint);
    sp.push_back(s.paint);
    fp.push_back(f.paint);
    se.push_back(s.exit);
    fe.push_back(f.exit);
    paint_ratios.push_back(s.paint / f.paint);
    draws.push_back(std::max(s.longest_draw, f.longest_draw));
  }
  state.counters["paint_slow"] = vb::median(sp);
  state.counters["paint_none"] = vb::median(fp);
  state.counters["paint_ratio"] = vb::median(paint_ratios);
  state.counters["exit_slow"] = vb::median(se);
  state.counters["exit_none"] = vb::median(fe);
  state.counters["longest_draw"] =
      *std::max_element(draws.begin(), draws.end());
  state.counters["limit"] = std::atof(limit);
  std::error_code ec;
  fs::remove_all(work + "/slow", ec);
}

}  // namespace

BENCHMARK(BM_SlowDocumentsUseUpTheWorkers)
    ->Apply(vb::paired_setup)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
