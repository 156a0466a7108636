//
// Shared pieces of the benchmarks: reaching the image's protected render
// path, reading the sample scene, and timing a benchmark
// against its floor.
//

#ifndef vantrel_bench_support_H
#define vantrel_bench_support_H

#include "Fl_SVG_Image.H"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vb {

/// Fl_SVG_Image with its render path (everything draw() does before
/// FLTK's own drawing) reachable from a benchmark.
class BenchImage : public vantrel::Fl_SVG_Image {
public:
  using vantrel::Fl_SVG_Image::Fl_SVG_Image;
  using vantrel::Fl_SVG_Image::render_;
};

/// The whole contents of a file in bench/data; empty if it cannot be read.
std::string read_data(const char *name);

/// CPU time of the calling thread, in seconds.
double thread_seconds();

/// Time on a monotonic clock, in seconds: for work that other processes
/// do while the calling thread waits.
double wall_seconds();

/// Whether an X display is there (DISPLAY set); opens FLTK's connection
/// to it the first time.
bool display_ready();

/// Median of the values (0 for none).
double median(std::vector<double> v);

/// Runs subject and floor alternately, one of each per iteration (taking
/// turns at going first), each timed on clock (the thread's CPU clock
/// unless given) after an untimed prepare(). Whatever else the machine does
/// then weighs on both alike. The iteration time is the sum of the two; the
/// counters are the median times of each ("subject", "floor", seconds) and the
/// median of the per-iteration ratios subject / floor ("ratio"). Subject and
/// floor return false on a wrong result, which ends the benchmark with an
/// error.
template <class Prepare, class Subject, class Floor>
void run_paired(benchmark::State &state, Prepare prepare, Subject subject,
                Floor floor, double (*clock)() = thread_seconds) {
  std::vector<double> ts, tf, ratios;
  bool subject_first = true;
  for (auto _ : state) {
    double s = 0, f = 0;
    bool ok = true;
    for (int turn = 0; turn < 2 && ok; ++turn) {
      const bool run_subject = (turn == 0) == subject_first;
      prepare();
      const double t0 = clock();
      ok = run_subject ? subject() : floor();
      (run_subject ? s : f) = clock() - t0;
    }
    if (!ok) {
      state.SkipWithError("wrong result");
      return;
    }
    subject_first = !subject_first;
    state.SetIterationTime(s + f);
    ts.push_back(s);
    tf.push_back(f);
    if (f > 0) ratios.push_back(s / f);
  }
  state.counters["subject"] = median(ts);
  state.counters["floor"] = median(tf);
  state.counters["ratio"] = median(ratios);
}

/// Runs the program args[0] with args in the environment env (null: this
/// process's) and reads the "key=value" lines it prints; empty when it
/// could not start or did not exit with status 0. seconds, when given,
/// gets the wall-clock time it took.
std::map<std::string, double> run_program(const std::vector<std::string> &args,
                                          const std::vector<std::string> *env,
                                          double *seconds = nullptr);

/// Paired benchmarks: manual time, a "min" statistic beside mean and
/// median.
void paired_setup(benchmark::internal::Benchmark *b);

}  // namespace vb

#endif
