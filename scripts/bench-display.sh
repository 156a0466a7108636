#!/usr/bin/env bash
# Runs the benchmarks that draw into a real window (bench/bench_display.cxx)
# under X11 (Xvfb, FLTK_SCALING_FACTOR) and under Wayland (a headless sway
# whose output has that scale), at one scale: the render path at the
# window's device size against librsvg alone, and the first full paint of
# the Tango icon grid against the same grid of ready rasters. Wayland needs
# FLTK 1.4 and sway (VANTREL_WAYLAND=1 bash scripts/install-deps.sh).
#   bench-display.sh [SCALE]   default 2
#   VANTREL_BENCH_DIR          build folder (default: build-bench)
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_check_deps
scale="${1:-2}"
build="${VANTREL_BENCH_DIR:-build-bench}"
vantrel_configure "$build" -DCMAKE_BUILD_TYPE=Release \
  -DVANTREL_BUILD_BENCH=ON -DVANTREL_SANITIZE=OFF
vantrel_build "$build" vantrel_bench
run=("$build/bench/vantrel_bench" --benchmark_filter='DeviceRender|GridFirstPaint'
     --benchmark_repetitions=3 --benchmark_display_aggregates_only=true)
echo "== X11 (Xvfb), FLTK_SCALING_FACTOR=$scale"
FLTK_SCALING_FACTOR=$scale VANTREL_EXPECT_SCALE=$scale \
  bash scripts/with-x.sh "${run[@]}"
echo "== Wayland (headless sway), output scale $scale"
VANTREL_EXPECT_SCALE=$scale bash scripts/with-wayland.sh --scale "$scale" "${run[@]}"
