# shellcheck shell=bash
# Helpers for driving a running vantrel-demo with real pointer and key
# events (xdotool) and reading back screenshots (ImageMagick). Sourced by
# scripts/demo.sh and tests/e2e_demo.sh; needs DISPLAY.
#
# ImageMagick is called by its full path: another `convert` may come first
# on PATH.
# shellcheck disable=SC2034  # used by the scripts that source this one
DEMO_CONVERT=/usr/bin/convert
DEMO_IMPORT=/usr/bin/import
DEMO_TITLE="FLTK Vantrel Test App"
DEMO_PID=""
DEMO_X=0
DEMO_Y=0

# demo_start PROGRAM: starts the program in the background and waits for its
# window; sets DEMO_PID and the window's screen position DEMO_X, DEMO_Y.
demo_start() {
  "$1" &
  DEMO_PID=$!
  local wid=""
  for _ in $(seq 1 100); do
    wid=$(xdotool search --name "^${DEMO_TITLE}\$" 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  if [ -z "$wid" ]; then
    echo "the window \"$DEMO_TITLE\" did not appear" >&2
    return 1
  fi
  # shellcheck disable=SC2034  # all set by getwindowgeometry --shell
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  DEMO_X=$X
  DEMO_Y=$Y
  sleep 0.5  # first draw
}

# demo_stop: ends the program started by demo_start (by its process id).
demo_stop() {
  if [ -n "$DEMO_PID" ] && kill -0 "$DEMO_PID" 2>/dev/null; then
    kill "$DEMO_PID" 2>/dev/null || true
    wait "$DEMO_PID" 2>/dev/null || true
  fi
  DEMO_PID=""
}

# demo_move X Y: puts the pointer at window coordinates X, Y. Two motion
# events, so that the widget there gets FL_MOVE after FL_ENTER.
demo_move() {
  xdotool mousemove $((DEMO_X + $1 - 1)) $((DEMO_Y + $2))
  sleep 0.1
  xdotool mousemove $((DEMO_X + $1)) $((DEMO_Y + $2))
  sleep 0.3
}

# demo_click X Y: a left click at window coordinates X, Y.
demo_click() {
  demo_move "$1" "$2"
  xdotool click 1
  sleep 0.4
}

# demo_pick N: chooses item N (0 = "Crash" ... 3 = "Red Button") of the
# "Select Built-in" menu. The menu drops down below the button, one item
# every 21 pixels.
demo_pick() {
  demo_click 585 17
  demo_click 540 $((40 + 21 * $1))
}

# demo_shot FILE: saves what the window shows as a PNG.
demo_shot() {
  sleep 0.2
  "$DEMO_IMPORT" -window root -crop "675x415+${DEMO_X}+${DEMO_Y}" +repage "$1"
}

# demo_choose NAME KEY: waits for the "Open SVG file" chooser, types NAME
# (unless empty) into its file name field and presses KEY (Return or
# Escape). The chooser completes names as they are typed and changes
# directory at each slash, so NAME is best relative to its directory.
# DEMO_TYPE_DELAY (ms between keys, default 40) and DEMO_SETTLE (seconds,
# default 0.3) slow it down for a program running under valgrind.
demo_choose() {
  local wid=""
  for _ in $(seq 1 150); do
    wid=$(xdotool search --onlyvisible --name '^Open SVG file$' 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && break
    sleep 0.2
  done
  [ -n "$wid" ] || { echo "the file chooser did not appear" >&2; return 1; }
  # shellcheck disable=SC2034  # all set by getwindowgeometry --shell
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # No window manager: the keyboard follows the pointer.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 10))
  sleep "${DEMO_SETTLE:-0.3}"
  if [ -n "$1" ]; then
    xdotool key ctrl+a
    xdotool type --delay "${DEMO_TYPE_DELAY:-40}" "$1"
  fi
  xdotool key "$2"
  sleep 0.6
}
