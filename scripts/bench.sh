#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them once. After Google
# Benchmark's table come the "ratio:" lines: each measurement against its
# floor, measured in the same run (lowest of the repetitions, and the
# median), with its target where it has one. Installs the dependencies
# first (Debian/Ubuntu). The benchmarks draw nothing on a display.
#   VANTREL_BENCH_DIR  build folder (default: build-bench)
#   VANTREL_CMAKE_ARGS extra arguments for cmake's configure step
#   arguments          passed on to the benchmark program, e.g.
#                      --benchmark_filter=Pixel, or --strict to fail
#                      (exit status 1) when a ratio misses its target
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${VANTREL_BENCH_DIR:-build-bench}"
# shellcheck disable=SC2086
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_BENCH=ON \
  -DVANTREL_SANITIZE=OFF ${VANTREL_CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)" --target vantrel_bench
# Repetitions interleaved at random, so that whatever else the machine is
# doing weighs on a benchmark and its floor alike.
"$build/bench/vantrel_bench" --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true "$@"
