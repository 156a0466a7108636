#!/usr/bin/env bash
# Builds and runs vantrel-demo. Installs the dependencies first.
#
# The demo opens on the user's own display: in a Wayland session
# (WAYLAND_DISPLAY set) as a Wayland client with FLTK 1.4, else on the X
# server in DISPLAY (FLTK 1.3 in a Wayland session uses its X server,
# Xwayland). Without a display it can use, the demo runs on a private Xvfb
# instead: scripts/demo-screenshot.sh picks the "Crash" drawing from the
# menu, rests the pointer on the "Zoom In 10%" button and saves a
# screenshot to BUILD/vantrel-demo.png, and this script says where it is.
#   demo.sh [ARGUMENT...]   the arguments go to the demo (--skin dark,
#                           FLTK's options; --help lists them)
#   VANTREL_BUILD_DIR   build folder (default: build)
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_install_deps
build=$(vantrel_abs "${VANTREL_BUILD_DIR:-build}")
vantrel_configure "$build"
vantrel_build "$build" vantrel-demo

# The FLTK the demo was built with: 1.4 can be a Wayland client.
fltk_minor=0
include=$(sed -n 's/^VANTREL_FLTK_INCLUDE_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ -f "$include/FL/Enumerations.H" ]; then
  fltk_minor=$(sed -n 's/^#define FL_MINOR_VERSION[ \t]*\([0-9]*\).*/\1/p' \
    "$include/FL/Enumerations.H")
fi
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${fltk_minor:-0}" -ge 4 ]; then
  echo "Running vantrel-demo on the Wayland display $WAYLAND_DISPLAY."
  exec env FLTK_BACKEND=wayland "$build/demo/vantrel-demo" "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
  echo "Running vantrel-demo on the X display $DISPLAY."
  exec env -u WAYLAND_DISPLAY FLTK_BACKEND=x11 "$build/demo/vantrel-demo" "$@"
fi
shot="$build/vantrel-demo.png"
echo "No display to show it on: running vantrel-demo on a private Xvfb."
bash scripts/with-x.sh bash scripts/demo-screenshot.sh \
  "$build/demo/vantrel-demo" "$shot" "$@"
echo "Screenshot (\"Crash\" shown, pointer on \"Zoom In 10%\"): $shot"
