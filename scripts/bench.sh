#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them once. After Google
# Benchmark's table come the "ratio:" lines: each measurement against its
# floor, measured in the same run (lowest of the repetitions, and the
# median), with its target where it has one. The benchmarks draw nothing
# on a display.
#   VANTREL_BENCH_DIR  build folder (default: build-bench)
#   VANTREL_CMAKE_ARGS extra arguments for cmake's configure step
#   arguments          passed on to the benchmark program, e.g.
#                      --benchmark_filter=Pixel, or --strict to fail
#                      (exit status 1) when a ratio misses its target
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_check_deps
build="${VANTREL_BENCH_DIR:-build-bench}"
vantrel_configure "$build" -DCMAKE_BUILD_TYPE=Release \
  -DVANTREL_BUILD_BENCH=ON -DVANTREL_SANITIZE=OFF
vantrel_build "$build" vantrel_bench
# Repetitions interleaved at random, so that whatever else the machine is
# doing weighs on a benchmark and its floor alike.
# The icon theme benchmark shows windows: on a private X server; the
# desktop benchmarks follow a private desktop session (the real portal).
bash scripts/with-x.sh bash tests/support/desktop_session.sh \
  "$build/bench/vantrel_bench" --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_display_aggregates_only=true "$@"
