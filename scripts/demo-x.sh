# shellcheck shell=bash
# Helpers for driving a running vantrel-demo with real pointer and key
# events (xdotool) and reading back screenshots (ImageMagick), and where
# its widgets are. Sourced by scripts/demo-screenshot.sh,
# scripts/valgrind-demo.sh and tests/e2e_demo.sh; needs DISPLAY.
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

# Where things are in the window, in window coordinates (demo/window.cxx):
# the view on the left, and on the right the "Select Built-in" menu button
# above three 160 x 40 command buttons at x 505, y 75, 125 and 175, whose
# faces are pills with transparent corners. Points are (X Y), rectangles
# (X Y W H).
DEMO_SIZE=(675 415)
DEMO_VIEW=(0 0 485 415)
DEMO_MENU=(585 17)  # the middle of "Select Built-in"
# The menu drops down below its button: its first item at (X Y), then one
# item every DEMO_MENU_STEP pixels.
DEMO_MENU_ITEM=(540 40)
DEMO_MENU_STEP=21
# The middle of each command button, and a transparent corner of each.
DEMO_OPEN=(585 95)
DEMO_ZOOM_IN=(585 145)
DEMO_ZOOM_OUT=(585 195)
DEMO_OPEN_CORNER=(506 76)          # top left
DEMO_ZOOM_IN_CORNER=(506 126)      # top left
DEMO_ZOOM_OUT_CORNER=(506 176)     # top left
DEMO_ZOOM_OUT_FAR_CORNER=(664 214) # bottom right
# A strip across the middle of each command button's face, where its
# colour shows.
DEMO_OPEN_FACE=(515 85 140 20)
DEMO_ZOOM_IN_FACE=(515 135 140 20)
DEMO_ZOOM_OUT_FACE=(515 185 140 20)
# Places for the pointer where it touches no button: the middle of the
# view, and low in the view, below every drawing.
DEMO_VIEW_MIDDLE=(240 200)
DEMO_REST=(240 400)

# demo_start COMMAND...: starts the program (COMMAND may be a wrapper such
# as valgrind followed by the program) in the background and waits for its
# window, DEMO_START_WAIT seconds at most (default 10), then
# DEMO_FIRST_DRAW seconds (default 0.5) for its first draw; sets DEMO_PID
# and the window's screen position DEMO_X, DEMO_Y.
demo_start() {
  "$@" &
  DEMO_PID=$!
  local wid=""
  for _ in $(seq 1 $((${DEMO_START_WAIT:-10} * 10))); do
    wid=$(xdotool search --name "^${DEMO_TITLE}\$" 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && break
    if ! kill -0 "$DEMO_PID" 2>/dev/null; then
      echo "the program ended before its window appeared" >&2
      return 1
    fi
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
  sleep "${DEMO_FIRST_DRAW:-0.5}"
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
# "Select Built-in" menu.
demo_pick() {
  demo_click "${DEMO_MENU[@]}"
  demo_click "${DEMO_MENU_ITEM[0]}" $((DEMO_MENU_ITEM[1] + DEMO_MENU_STEP * $1))
}

# demo_shot FILE: saves what the window shows as a PNG.
demo_shot() {
  sleep 0.2
  "$DEMO_IMPORT" -window root \
    -crop "${DEMO_SIZE[0]}x${DEMO_SIZE[1]}+${DEMO_X}+${DEMO_Y}" +repage "$1"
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
