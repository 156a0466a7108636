#!/usr/bin/env bash
# Builds and runs vantrel-demo. Installs the dependencies first.
#
# Without a display (DISPLAY empty) the demo runs on a private Xvfb instead:
# the script picks the "Crash" drawing from the menu, rests the pointer on
# the "Zoom In 10%" button, saves a screenshot to BUILD/vantrel-demo.png and
# says where it is.
#   VANTREL_BUILD_DIR   build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

# Second stage, on the private X server: drive the demo and take the shot.
if [ "${1:-}" = "--screenshot" ]; then
  shot="$2"
  program="$3"
  # shellcheck source=demo-x.sh
  source scripts/demo-x.sh
  trap demo_stop EXIT
  demo_start "$program"
  demo_pick 0         # "Crash"
  demo_move 585 145   # on "Zoom In 10%": its blue hover face
  demo_shot "$shot"
  exit 0
fi

bash scripts/install-deps.sh
build="${VANTREL_BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target vantrel-demo

if [ -z "${DISPLAY:-}" ]; then
  shot="$build/vantrel-demo.png"
  echo "No display (DISPLAY is empty): running vantrel-demo on a private Xvfb."
  bash scripts/with-x.sh bash scripts/demo.sh --screenshot "$shot" \
    "$build/demo/vantrel-demo"
  echo "Screenshot (\"Crash\" shown, pointer on \"Zoom In 10%\"): $shot"
  exit 0
fi
exec "$build/demo/vantrel-demo"
