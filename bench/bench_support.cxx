//
// Shared pieces of the benchmarks.
//

#include "bench_support.H"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace vb {

std::string read_data(const char *name) {
  std::ifstream in(std::string(VANTREL_BENCH_DATA) + "/" + name,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

void add_min_statistic(benchmark::internal::Benchmark *b) {
  b->ComputeStatistics("min", [](const std::vector<double> &v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
  });
}

} // namespace vb
