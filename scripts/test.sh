#!/usr/bin/env bash
# Builds the library, the demo and every test, then runs the tests on a
# private X server. Installs the dependencies first (Debian/Ubuntu).
#   VANTREL_BUILD_DIR   build folder (default: build)
#   VANTREL_CMAKE_ARGS  extra arguments for cmake's configure step
#   VANTREL_CTEST_ARGS  extra arguments for ctest (split at spaces), e.g.
#                       -E REGEX to leave tests out
#   VANTREL_WAYLAND=1   also the Wayland tests (FLTK 1.4 built for Wayland):
#                       each on a headless sway of its own
#                       (scripts/with-wayland.sh), the rest on Xvfb
# CC and CXX choose the compiler of a new build folder, as for cmake.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_install_deps
build="${VANTREL_BUILD_DIR:-build}"
wayland=OFF
[ "${VANTREL_WAYLAND:-}" = 1 ] && wayland=ON
vantrel_configure "$build" -DVANTREL_BUILD_TESTS=ON \
  -DVANTREL_WAYLAND_TESTS="$wayland"
vantrel_build "$build"
vantrel_sanitizer_env
ctest_args=()
read -ra ctest_args <<<"${VANTREL_CTEST_ARGS:-}"
bash scripts/with-x.sh ctest --test-dir "$build" --output-on-failure -j2 \
  "${ctest_args[@]}"
