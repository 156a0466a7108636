//
// Shared pieces of the benchmarks: reaching the image's protected render
// path and inflation, reading the sample scene, and pairing each
// benchmark with the floor it is compared against.
//

#ifndef vantrel_bench_support_H
#define vantrel_bench_support_H

#include "Fl_SVG_Image.H"

#include <benchmark/benchmark.h>

#include <string>

namespace vb {

/// Fl_SVG_Image with its render path (everything draw() does before
/// FLTK's own drawing) and its inflation reachable from a benchmark.
class BenchImage : public Fl_SVG_Image {
public:
  using Fl_SVG_Image::Fl_SVG_Image;
  using Fl_SVG_Image::decompGZ;
  using Fl_SVG_Image::render_;
};

/// The whole contents of a file in bench/data; empty if it cannot be read.
std::string read_data(const char *name);

/// Adds a "min" statistic next to mean and median: the run least disturbed
/// by whatever else the machine is doing.
void add_min_statistic(benchmark::internal::Benchmark *b);

} // namespace vb

#endif
