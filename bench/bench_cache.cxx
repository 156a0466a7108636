//
// The cache of parsed documents: what a render costs after the parsed
// document was dropped, what drawing again at the same size costs, and how
// much a process grows with the 846 Tango icons loaded and drawn at 24 x 24
// under three budgets.
//

#include "bench_support.H"

#include "document/parsed.H"
#include "document/parsed_cache.H"

#include <FL/Enumerations.H>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

namespace {

using vantrel::Parsed;

// A Tango icon drawn with gradients.
const char *const icon = VANTREL_TANGO_DIR "/places/user-home.svg";

std::string read_file(const char *path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// Two images of the icon that are two documents (the second text has a
// newline more), so that one can lose its parsed form while the other
// keeps it.
struct Twins {
  std::string text, twin_text;
  std::unique_ptr<vb::BenchImage> dropped, kept;

  // False, with the reason, when the icon is missing or does not render.
  bool load(benchmark::State &state, int n) {
    text = read_file(icon);
    twin_text = text + "\n";
    if (text.empty()) {
      state.SkipWithError("no Tango icons: install tango-icon-theme");
      return false;
    }
    dropped = std::make_unique<vb::BenchImage>(text.data(), text.size(), 0, 0,
                                               FL_BACKGROUND_COLOR);
    kept = std::make_unique<vb::BenchImage>(twin_text.data(), twin_text.size(),
                                            0, 0, FL_BACKGROUND_COLOR);
    if (!dropped->render_(n, n) || !kept->render_(n, n)) {
      state.SkipWithError("the icon does not render");
      return false;
    }
    return true;
  }

  // Drops every parsed document, then parses the kept twin again (by a
  // render into a 2 x 2 raster, whatever raster it had) so that its parsed
  // form is the only one kept; releases the dropped twin's raster so that
  // its next render_() renders.
  void drop_one() {
    vantrel::Fl_SVG_Image::parse_cache_budget(0);
    vantrel::Fl_SVG_Image::parse_cache_budget(
        vantrel::Parsed_Cache::default_budget);
    kept->size(1, 1);
    kept->render_(2, 2);
    dropped->size(1, 1);
  }
};

// render_() at n x n; false unless it rendered and parsed exactly `parses`
// times.
bool render_parsing(vb::BenchImage &img, int n, unsigned long parses) {
  const unsigned long before = Parsed::parse_count();
  return img.render_(n, n) && Parsed::parse_count() - before == parses;
}

// subject: a render whose parsed document was dropped (a parse of the
// kept text and a render); floor: a render from a kept parse.
void BM_RerenderDropped(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Twins t;
  if (!t.load(state, n)) return;
  vb::run_paired(
      state, [&] { t.drop_one(); },
      [&] { return render_parsing(*t.dropped, n, 1); },
      [&] { return render_parsing(*t.kept, n, 0); });
  vantrel::Fl_SVG_Image::parse_cache_budget(
      vantrel::Parsed_Cache::default_budget);
}

// subject: as above; floor: librsvg parsing the same text on its own,
// then a render from a kept parse. At most 1: dropping a parsed document
// costs no more than the parse it saves memory for.
void BM_RerenderDroppedVsParse(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Twins t;
  if (!t.load(state, n)) return;
  std::unique_ptr<Parsed> parsed;  // released outside the timing, as the
                                   // subject's parse is kept
  vb::run_paired(
      state,
      [&] {
        parsed.reset();
        t.drop_one();
      },
      [&] { return render_parsing(*t.dropped, n, 1); },
      [&] {
        parsed = Parsed::parse(t.twin_text.data(), t.twin_text.size(), "", "");
        return parsed && render_parsing(*t.kept, n, 0);
      });
  vantrel::Fl_SVG_Image::parse_cache_budget(
      vantrel::Parsed_Cache::default_budget);
}

// subject: drawing again at the size last drawn (no parse, no render);
// floor: a render from a kept parse.
void BM_DrawAgain(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Twins t;
  if (!t.load(state, n)) return;
  vb::run_paired(
      state, [&] { t.kept->size(1, 1); },
      [&] {
        const unsigned char *const pixels = t.dropped->array;
        return render_parsing(*t.dropped, n, 0) && t.dropped->array == pixels;
      },
      [&] { return render_parsing(*t.kept, n, 0); });
}

void cache_setup(benchmark::internal::Benchmark *b) {
  b->Arg(24)->Arg(1024)->Unit(benchmark::kMicrosecond);
  vb::paired_setup(b);
}

// Runs vantrel_memory with the budget in a process of its own and reads
// its "key=value" lines; empty when it failed.
std::map<std::string, double> measure_memory(const char *budget,
                                             double *seconds) {
  return vb::run_program({VANTREL_MEMORY_PROGRAM, budget}, nullptr, seconds);
}

// The growth of a process that loads every Tango icon and draws each at
// 24 x 24, in MiB; "ratio" is the growth over the 32 MiB aimed at.
void BM_TangoMemory(benchmark::State &state, const char *budget) {
  for (auto _ : state) {
    double seconds = 0;
    const std::map<std::string, double> v = measure_memory(budget, &seconds);
    if (v.empty()) {
      state.SkipWithError("vantrel_memory failed (are the Tango icons, "
                          "package tango-icon-theme, installed?)");
      return;
    }
    state.SetIterationTime(seconds);
    const double MiB = 1 << 20;
    state.counters["icons"] = v.at("files");
    state.counters["parses"] = v.at("parses");
    state.counters["kept"] = v.at("cache_entries");
    state.counters["growth_MiB"] = v.at("growth") / MiB;
    state.counters["warm_growth_MiB"] = v.at("warm_growth") / MiB;
    state.counters["peak_growth_MiB"] = v.at("peak_growth") / MiB;
    state.counters["text_MiB"] = v.at("text_bytes") / MiB;
    state.counters["stored_MiB"] = v.at("stored_bytes") / MiB;
    state.counters["ratio"] = v.at("growth") / (32 * MiB);
  }
}

// One run a repetition (each a process of its own), timed by the wall
// clock, with the lowest of the repetitions.
void memory_setup(benchmark::internal::Benchmark *b) {
  b->Iterations(1)->Unit(benchmark::kSecond);
  vb::paired_setup(b);
}

}  // namespace

BENCHMARK(BM_RerenderDropped)->Apply(cache_setup);
BENCHMARK(BM_RerenderDroppedVsParse)->Apply(cache_setup);
BENCHMARK(BM_DrawAgain)->Apply(cache_setup);
BENCHMARK_CAPTURE(BM_TangoMemory, default_budget, "default")
    ->Apply(memory_setup);
BENCHMARK_CAPTURE(BM_TangoMemory, no_budget, "0")->Apply(memory_setup);
BENCHMARK_CAPTURE(BM_TangoMemory, unlimited_budget, "unlimited")
    ->Apply(memory_setup);
