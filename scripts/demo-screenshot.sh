#!/usr/bin/env bash
# Runs vantrel-demo on the X server in DISPLAY, picks the "Crash" drawing
# from the menu, rests the pointer on the "Zoom In 10%" button (its blue
# hover face) and saves what the window shows as a PNG. Used by
# scripts/demo.sh, through scripts/with-x.sh.
#   demo-screenshot.sh PROGRAM PNG_FILE [ARGUMENT...]   (arguments for PROGRAM)
set -euo pipefail
# shellcheck source=scripts/demo-x.sh
source "$(dirname "$0")/demo-x.sh"
trap demo_stop EXIT
demo_start "$1" "${@:3}"
demo_pick 0  # "Crash"
demo_move "${DEMO_ZOOM_IN[@]}"
demo_shot "$2"
