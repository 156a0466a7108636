#!/usr/bin/env bash
# Runs the pixel passes on processors this machine is not, under QEMU's
# user-mode emulator: as a Haswell (-cpu Haswell-v4: AVX2 and FMA, no
# AVX-512) and as a plain x86-64 (-cpu qemu64: no AVX). For the gcc and the
# clang build each, test_pixel_passes (every copy the emulated processor
# can run against the plain formula, and the copy the library chose, which
# must be avx2 and baseline) and one drawing test that flattens partly
# transparent pixels must pass. The X server stays native; only the test
# programs are emulated. Fails on any failure.
#   VANTREL_BUILD_DIR        gcc build folder (default: build)
#   VANTREL_CLANG_BUILD_DIR  clang build folder (default: build-clang)
# Each folder is configured (if new) and the two test programs built.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_check_deps

# A drawing test whose render has partly transparent pixels.
drawing_test='Pixels.RasterBytesAfterARender'
# Emulated processor and the copy the library must choose on it.
cpus=("Haswell-v4 avx2" "qemu64 baseline")

status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# run CPU EXPECTED_ISA PROGRAM ARGUMENTS...: runs a test program under the
# emulator (on the private X server); it must end well and report at least
# one passed test.
run() {
  local cpu=$1 want=$2 name
  shift 2
  name="$(basename "$1")${2:+ $2}"
  local rc=0
  VANTREL_EXPECT_PIXEL_ISA=$want bash scripts/with-x.sh \
    qemu-x86_64 -cpu "$cpu" "$@" >"$log" 2>&1 || rc=$?
  local passed copies
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' "$log")
  copies=$(sed -n 's/^checking: /, copies checked: /p' "$log")
  if [ "$rc" -eq 0 ] && [ "${passed:-0}" -gt 0 ]; then
    echo "ok: $name on $cpu ($passed passed$copies)"
  else
    echo "FAILED: $name on $cpu (exit status $rc)" >&2
    grep -v "TCG doesn't support requested feature" "$log" | tail -n 30 >&2
    status=1
  fi
}

for compiler in gcc clang; do
  if [ "$compiler" = gcc ]; then
    build="${VANTREL_BUILD_DIR:-build}" cc=gcc cxx=g++
  else
    build="${VANTREL_CLANG_BUILD_DIR:-build-clang}" cc=clang cxx=clang++
  fi
  echo "== $compiler build ($build)"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=$cc CXX=$cxx vantrel_configure "$build" -DVANTREL_BUILD_TESTS=ON
  fi
  vantrel_build "$build" test_pixel_passes test_image_drawing >/dev/null
  for entry in "${cpus[@]}"; do
    read -r cpu want <<<"$entry"
    run "$cpu" "$want" "$build/tests/test_pixel_passes"
    run "$cpu" "$want" "$build/tests/test_image_drawing" \
      --gtest_filter="$drawing_test"
  done
done
exit "$status"
