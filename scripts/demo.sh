#!/usr/bin/env bash
# Builds and runs vantrel-demo. Installs the dependencies first.
#
# Without a display (DISPLAY empty) the demo runs on a private Xvfb instead:
# scripts/demo-screenshot.sh picks the "Crash" drawing from the menu, rests
# the pointer on the "Zoom In 10%" button and saves a screenshot to
# BUILD/vantrel-demo.png, and this script says where it is.
#   VANTREL_BUILD_DIR   build folder (default: build)
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_install_deps
build=$(vantrel_abs "${VANTREL_BUILD_DIR:-build}")
vantrel_configure "$build"
vantrel_build "$build" vantrel-demo

if [ -z "${DISPLAY:-}" ]; then
  shot="$build/vantrel-demo.png"
  echo "No display (DISPLAY is empty): running vantrel-demo on a private Xvfb."
  bash scripts/with-x.sh bash scripts/demo-screenshot.sh \
    "$build/demo/vantrel-demo" "$shot"
  echo "Screenshot (\"Crash\" shown, pointer on \"Zoom In 10%\"): $shot"
  exit 0
fi
exec "$build/demo/vantrel-demo"
