#!/usr/bin/env bash
# One scripted session of vantrel-demo under valgrind, with real pointer
# clicks (xdotool): each built-in drawing, zooming in and out, opening a
# drawing, a gzip-compressed one and a file that is no SVG, then Escape to
# close the window so that the program ends normally. Needs DISPLAY.
#   valgrind-demo.sh PROGRAM LOG_DIR VALGRIND_COMMAND...
# Used by scripts/valgrind.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
demo="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
logs="$2"
shift 2
# shellcheck source=scripts/demo-x.sh
source "$here/demo-x.sh"

work="$logs/demo-session"
mkdir -p "$work"
cd "$work"
cat >red.svg <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" rx="20" fill="#ff0000" fill-opacity="0.6"/></svg>
EOF
printf '%s' '<svg xmlns="http://www.w3.org/2000/svg" width="90" height="300"><circle cx="45" cy="150" r="40" fill="#0000ff"/></svg>' |
  gzip -c >blue-gz.svg
echo "just some words, no markup" >notes.svg

trap demo_stop EXIT
# Under valgrind the window takes a while to appear.
DEMO_START_WAIT=120 demo_start "$@" "$demo"
sleep 3

slow() { sleep "${1:-2}"; }
open_file() {  # open_file NAME: "Open SVG Image", type NAME, Return
  demo_click "${DEMO_OPEN[@]}"
  DEMO_SETTLE=1 DEMO_TYPE_DELAY=80 demo_choose "$1" Return
  slow 4
}

for item in 0 1 2 3; do
  demo_pick "$item"
  slow 3
done
demo_click "${DEMO_ZOOM_IN[@]}"
slow
demo_click "${DEMO_ZOOM_IN[@]}"
slow
demo_click "${DEMO_ZOOM_OUT[@]}"
slow
demo_shot "$work/zoomed.png"
open_file red.svg
open_file blue-gz.svg
demo_shot "$work/opened.png"
open_file notes.svg
demo_click "${DEMO_ZOOM_IN[@]}"
slow
demo_pick 1
slow 3
demo_shot "$work/last.png"

# Escape closes the window; the program returns from Fl::run() and ends.
demo_move "${DEMO_VIEW_MIDDLE[@]}"
xdotool key Escape
for _ in $(seq 1 300); do
  kill -0 "$DEMO_PID" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$DEMO_PID" 2>/dev/null; then
  echo "vantrel-demo did not end after Escape" >&2
  exit 1
fi
trap - EXIT
wait "$DEMO_PID"
