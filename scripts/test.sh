#!/usr/bin/env bash
# Builds the library, the demo and every test, then runs the tests on a
# private X server. Installs the dependencies first (Debian/Ubuntu).
#   VANTREL_BUILD_DIR   build folder (default: build)
#   VANTREL_CMAKE_ARGS  extra arguments for cmake's configure step
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${VANTREL_BUILD_DIR:-build}"
# shellcheck disable=SC2086
cmake -S . -B "$build" -DVANTREL_BUILD_TESTS=ON ${VANTREL_CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
bash scripts/with-x.sh ctest --test-dir "$build" --output-on-failure -j2
