#!/usr/bin/env bash
# End-to-end: runs vantrel-demo on the X server in DISPLAY, drives it with
# real pointer clicks and key presses (xdotool), and reads back what it drew
# from screenshots (ImageMagick).
#   e2e_demo.sh PROGRAM OUTPUT_DIR
# The screenshots stay in OUTPUT_DIR for a look afterwards.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
demo="$1"
out="$2"
if [ -z "${DISPLAY:-}" ]; then
  echo "e2e_demo: needs an X server (run it through scripts/with-x.sh)" >&2
  exit 1
fi
# shellcheck source=scripts/demo-x.sh
source "$here/../scripts/demo-x.sh"
C=$DEMO_CONVERT
view_crop="${DEMO_VIEW[2]}x${DEMO_VIEW[3]}+${DEMO_VIEW[0]}+${DEMO_VIEW[1]}"
mkdir -p "$out"
rm -f "$out"/*.png
trap demo_stop EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

# Nothing here waits a fixed time: each step waits for what it should
# bring about (poll), for E2E_WAIT seconds at most (default 10); a step
# that never comes fails its check once that time is up.
# poll COMMAND...: runs COMMAND every 50 ms until it succeeds or the time is
# up; its last status.
poll() {
  local end=$((SECONDS + ${E2E_WAIT:-10}))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}
# shot FILE: what the window shows now, as a PNG.
shot() {
  "$DEMO_IMPORT" -window root \
    -crop "${DEMO_SIZE[0]}x${DEMO_SIZE[1]}+${DEMO_X}+${DEMO_Y}" +repage "$1"
}
same_window() {
  "$C" "$1" "$2" -alpha off -compose difference -composite \
    -format '%[fx:maxima]' info: | grep -qx 0
}
# snap FILE COMMAND...: a screenshot into FILE, then COMMAND FILE; true when
# COMMAND is and a second screenshot shows the same (the window had
# settled).
snap() {
  local file=$1
  shift
  shot "$file" && "$@" "$file" && shot "$out/again.png" &&
    same_window "$file" "$out/again.png"
}
# shot_until FILE COMMAND...: screenshots into FILE until COMMAND FILE holds
# on a settled window.
shot_until() { poll snap "$@"; }
# move X Y: the pointer at window coordinates X, Y, once the server has put
# it there; two motions, so that the widget there gets FL_MOVE after
# FL_ENTER.
move() {
  xdotool mousemove --sync $((DEMO_X + $1 - 1)) $((DEMO_Y + $2))
  xdotool mousemove --sync $((DEMO_X + $1)) $((DEMO_Y + $2))
}
# click X Y: a left click at window coordinates X, Y.
click() {
  move "$1" "$2"
  xdotool click 1
}
# pick N: item N (0 = "Crash" ... 3 = "Red Button") of the "Select
# Built-in" menu, once the menu shows it.
pick() {
  local x=${DEMO_MENU_ITEM[0]} y=$((DEMO_MENU_ITEM[1] + DEMO_MENU_STEP * $1))
  shot "$out/menu-closed.png"
  click "${DEMO_MENU[@]}"
  poll menu_shown "$x" "$y"
  click "$x" "$y"
}
# menu_shown X Y: the window differs from menu-closed.png around X, Y.
menu_shown() {
  shot "$out/menu.png"
  ! "$C" "$out/menu.png" "$out/menu-closed.png" -crop "40x12+$(($1 - 20))+$(($2 - 6))" \
    +repage -alpha off -compose difference -composite -format '%[fx:maxima]' info: |
    grep -qx 0
}
chooser_window() {
  xdotool search --onlyvisible --name '^Open SVG file$' 2>/dev/null | head -n1
}
# choose NAME KEY: types NAME (unless empty) into the "Open SVG file"
# chooser once it shows, presses KEY (Return or Escape), and waits for the
# chooser to close. With no window manager the keyboard follows the
# pointer, which is put on the chooser first.
choose() {
  local wid
  poll chooser_shown || return 1
  wid=$(chooser_window)
  # shellcheck disable=SC2034  # all set by getwindowgeometry --shell
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 10))
  if [ -n "$1" ]; then
    xdotool key ctrl+a
    xdotool type --delay "${DEMO_TYPE_DELAY:-40}" "$1"
  fi
  xdotool key "$2"
  poll no_chooser
}
chooser_shown() { [ -n "$(chooser_window)" ]; }
# box_is FILE... : the drawn region of the last argument's screenshot is the
# rectangle given ("X Y W H" or none).
box_is() { test "$(drawn_box "$2")" = "$1"; }
box_is_not() { test "$(drawn_box "$2")" != "$1"; }
# narrower_than W FILE: something is drawn, narrower than W.
narrower_than() {
  local x y w h
  read -r x y w h <<<"$(drawn_box "$2")"
  [ "$x" != none ] && [ "$w" -lt "$1" ]
}
faces_are() { test "$(faces "$2")" = "$1"; }
same_view_as() { same_view "$2" "$1"; }
pixel_is() { test "$(pixel "$4" "$1" "$2")" = "$3"; }

# "r g b" of pixel X, Y of a screenshot.
pixel() {
  "$C" "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)] %[fx:int(255*p{$2,$3}.g+0.5)] %[fx:int(255*p{$2,$3}.b+0.5)]" info:
}
# "r g b" averaged over a W x H rectangle at X, Y.
average() {
  "$C" "$1" -crop "$4x$5+$2+$3" +repage -scale '1x1!' \
    -format '%[fx:int(255*r+0.5)] %[fx:int(255*g+0.5)] %[fx:int(255*b+0.5)]' info:
}
# The view area as a mask: white where it shows its
# background colour, black where something is drawn.
view_mask() {
  "$C" "$1" -crop "$view_crop" +repage -alpha off -fuzz 0 \
    -fill magenta -opaque "$grey" -fill black +opaque magenta \
    -fill white -opaque magenta "$2"
}
# "X Y W H" of the smallest rectangle holding everything drawn in the view,
# or "none" when the view shows only its background.
drawn_box() {
  local mask="$out/mask.png" n geo
  view_mask "$1" "$mask"
  n=$("$C" "$mask" -format '%[fx:int(w*h*(1-mean)+0.5)]' info:)
  if [ "$n" -eq 0 ]; then
    echo none
    return
  fi
  geo=$("$C" "$mask" -bordercolor white -border 1 -format '%@' info:)
  local w h x y
  IFS='x+' read -r w h x y <<<"$geo"
  echo "$((x - 1)) $((y - 1)) $w $h"
}
# Number of pixels within 6% of COLOUR in the rectangle W x H at X, Y.
count_colour() {
  "$C" "$1" -crop "$4x$5+$2+$3" +repage -alpha off \
    -fuzz 6% -fill magenta -opaque "$6" -fuzz 0 -fill black +opaque magenta \
    -fill white -opaque magenta -format '%[fx:int(w*h*mean+0.5)]' info:
}
same_view() {
  "$C" "$1" "$2" -crop "$view_crop" +repage -alpha off \
    -compose difference -composite -format '%[fx:maxima]' info: | grep -qx 0
}

# inside X Y W H BX BY BW BH: the first rectangle lies within the second.
inside() {
  [ "$1" -ge "$5" ] && [ "$2" -ge "$6" ] &&
    [ $(($1 + $3)) -le $(($5 + $7)) ] && [ $(($2 + $4)) -le $(($6 + $8)) ]
}
# close_to A B TOLERANCE
close_to() { local d=$(($1 - $2)); [ "${d#-}" -le "$3" ]; }

# near_box "X Y W H" BX BY BW BH TOLERANCE: the drawn region lies within the
# box and comes within TOLERANCE pixels of each of its edges.
near_box() {
  local x y w h
  read -r x y w h <<<"$1"
  inside "$x" "$y" "$w" "$h" "$2" "$3" "$4" "$5" &&
    [ $((x - $2)) -le "$6" ] && [ $((y - $3)) -le "$6" ] &&
    [ $(($2 + $4 - x - w)) -le "$6" ] && [ $(($3 + $5 - y - h)) -le "$6" ]
}

# The drawing's margins inside its box at factor 1 ("L T R B"), set once
# "Crash" is shown; a zoomed drawing keeps them in proportion.
margins=""
# scaled_in "X Y W H" BX BY BW BH TENTHS: the drawn region lies within the
# box, and each of its edges sits where the factor-1 margins scaled by
# TENTHS / 10 put it, give or take 2 pixels.
scaled_in() {
  local x y w h l t r b k=$6
  read -r x y w h <<<"$1"
  read -r l t r b <<<"$margins"
  inside "$x" "$y" "$w" "$h" "$2" "$3" "$4" "$5" &&
    close_to $((10 * (x - $2))) $((l * k)) 20 &&
    close_to $((10 * (y - $3))) $((t * k)) 20 &&
    close_to $((10 * ($2 + $4 - x - w))) $((r * k)) 20 &&
    close_to $((10 * ($3 + $5 - y - h))) $((b * k)) 20
}

# hue FACE: "teal", "blue", "red" or "grey" for an averaged "r g b".
hue() {
  local r g b
  read -r r g b <<<"$1"
  if [ $((g - r)) -gt 30 ] && [ $((b - r)) -gt 30 ] && close_to "$g" "$b" 25; then
    echo teal
  elif [ $((b - r)) -gt 30 ] && [ $((b - g)) -gt 30 ]; then
    echo blue
  elif [ $((r - g)) -gt 30 ] && [ $((r - b)) -gt 30 ]; then
    echo red
  elif close_to "$r" "$g" 8 && close_to "$r" "$b" 8; then
    echo grey
  else
    echo "other($1)"
  fi
}
# The three faces' colours, averaged over each face's middle.
faces() {
  echo "$(hue "$(average "$1" "${DEMO_OPEN_FACE[@]}")")" \
       "$(hue "$(average "$1" "${DEMO_ZOOM_IN_FACE[@]}")")" \
       "$(hue "$(average "$1" "${DEMO_ZOOM_OUT_FACE[@]}")")"
}

# The file chooser is answered with demo_choose (scripts/demo-x.sh). It
# completes names as they are typed and changes directory at each slash,
# which garbles a typed absolute path; so the program runs in the fixtures'
# directory and names are relative to it.
no_chooser() {
  [ -z "$(xdotool search --onlyvisible --name '^Open SVG file$' 2>/dev/null || true)" ]
}

# Fixtures: a red 200 x 100 drawing, a blue 90 x 300 one stored gzip-
# compressed (under an .svg name, see demo_choose()), and a text file.
cat >"$out/red.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" fill="#ff0000"/></svg>
EOF
printf '%s' '<svg xmlns="http://www.w3.org/2000/svg" width="90" height="300"><rect width="90" height="300" fill="#0000ff"/></svg>' |
  gzip -c >"$out/blue-gz.svg"
echo "just some words, no markup" >"$out/notes.svg"

# --- start: an empty view ----------------------------------------------------
case "$demo" in /*) ;; *) demo="$PWD/$demo" ;; esac
cd "$out"
DEMO_FIRST_DRAW=0 demo_start "$demo"
move "${DEMO_VIEW_MIDDLE[@]}"
check "buttons show their up face" \
  shot_until "$out/01-start.png" faces_are "grey grey grey"
grey="rgb($(pixel "$out/01-start.png" 5 5 | tr ' ' ','))"
check "the view area shows only its background at start" \
  box_is none "$out/01-start.png"
check "the view's background is not the window's white" \
  test "$grey" != "rgb(255,255,255)"

# --- "Crash" from the menu: 278 x 328 at (103, 43) ------------------------
pick 0
move "${DEMO_REST[@]}"
check "Crash is drawn" shot_until "$out/02-crash.png" box_is_not none
crash=$(drawn_box "$out/02-crash.png")
echo "crash drawn at: $crash"
read -r cx cy cw ch <<<"$crash"
check "Crash lies in its box at (103, 43) 278 x 328" inside "$cx" "$cy" "$cw" "$ch" 103 43 278 328
margins="$((cx - 103)) $((cy - 43)) $((103 + 278 - cx - cw)) $((43 + 328 - cy - ch))"
echo "margins in the box: $margins"
# The illustration nearly fills its canvas: a box in the wrong place shows.
check "Crash reaches near every edge of its box" near_box "$crash" 103 43 278 328 16
for colour in "#e8262d" "#2a5bd7" "#ff8c1a" "#ffffff" "#000000"; do
  n=$(count_colour "$out/02-crash.png" 103 43 278 328 "$colour")
  check "Crash shows $colour ($n pixels)" test "$n" -gt 100
done

# --- zoom in and out with the buttons --------------------------------------
read -r _ _ crash_w crash_h <<<"$crash"
click "${DEMO_ZOOM_IN[@]}"
move "${DEMO_REST[@]}"
check "Zoom In changes the drawing" \
  shot_until "$out/03-zoom-in.png" box_is_not "$crash"
big=$(drawn_box "$out/03-zoom-in.png")
read -r _ _ big_w big_h <<<"$big"
echo "after Zoom In: $big"
check "Zoom In: box 305 x 360 at (90, 27)" scaled_in "$big" 90 27 305 360 11
check "Zoom In: drawing 10% wider" close_to $((big_w * 10)) $((crash_w * 11)) 30
check "Zoom In: drawing 10% taller" close_to $((big_h * 10)) $((crash_h * 11)) 30

click "${DEMO_ZOOM_OUT[@]}" # twice: factor 0.9
click "${DEMO_ZOOM_OUT[@]}"
move "${DEMO_REST[@]}"
check "two Zoom Outs make the drawing narrower than at factor 1" \
  shot_until "$out/04-zoom-out.png" narrower_than "$crash_w"
small=$(drawn_box "$out/04-zoom-out.png")
read -r _ _ small_w small_h <<<"$small"
echo "after two Zoom Outs: $small"
check "Zoom Out: box 250 x 295 at (117, 60)" scaled_in "$small" 117 60 250 295 9
check "Zoom Out: drawing 10% narrower" close_to $((small_w * 10)) $((crash_w * 9)) 30
check "Zoom Out: drawing 10% lower" close_to $((small_h * 10)) $((crash_h * 9)) 30

click "${DEMO_ZOOM_IN[@]}" # back to 1.0
move "${DEMO_REST[@]}"
check "Zoom In again: the same picture as at factor 1" \
  shot_until "$out/05-back.png" same_view_as "$out/02-crash.png"

# --- presses on a button's transparent corner do nothing --------------------
# What they would bring about comes before the hover that follows them
# (FLTK handles events in order): once Open hovers, they have been handled.
click "${DEMO_ZOOM_IN_CORNER[@]}"
click "${DEMO_ZOOM_OUT_FAR_CORNER[@]}"
click "${DEMO_OPEN_CORNER[@]}" # no chooser
move "${DEMO_OPEN[@]}"
check "hover Open after the corner clicks: teal face" \
  shot_until "$out/06-corners.png" faces_are "teal grey grey"
check "corner clicks leave the view unchanged" \
  same_view "$out/06-corners.png" "$out/02-crash.png"
check "corner click on Open shows no chooser" no_chooser

# --- hovering shows the tinted face -----------------------------------------
move "${DEMO_ZOOM_IN[@]}"
check "hover Zoom In: blue face" \
  shot_until "$out/08-hover-zoom-in.png" faces_are "grey blue grey"
move "${DEMO_ZOOM_OUT[@]}"
check "hover Zoom Out: red face" \
  shot_until "$out/09-hover-zoom-out.png" faces_are "grey grey red"
move "${DEMO_ZOOM_OUT_CORNER[@]}" # off the drawing
check "hover a corner: up face" \
  shot_until "$out/10-hover-corner.png" faces_are "grey grey grey"

# --- open files through the chooser -----------------------------------------
click "${DEMO_OPEN[@]}"
check "the chooser takes red.svg and closes" choose red.svg Return
move "${DEMO_REST[@]}"
check "plain file: 200 x 100 at (142, 157)" \
  shot_until "$out/11-open-red.png" box_is "142 157 200 100"
check "plain file: red" pixel_is 242 207 "255 0 0" "$out/11-open-red.png"

click "${DEMO_OPEN[@]}"
check "the chooser takes blue-gz.svg and closes" choose blue-gz.svg Return
move "${DEMO_REST[@]}"
check "gzip file: 90 x 300 at (197, 57)" \
  shot_until "$out/12-open-gzip.png" box_is "197 57 90 300"
check "gzip file: blue" pixel_is 242 207 "0 0 255" "$out/12-open-gzip.png"

# --- cancel the chooser -------------------------------------------------------
click "${DEMO_OPEN[@]}"
check "Escape closes the chooser" choose "" Escape
move "${DEMO_REST[@]}"
check "cancel leaves the view as it was" \
  shot_until "$out/13-cancel.png" same_view_as "$out/12-open-gzip.png"

# --- a file that is not SVG: an empty view ----------------------------------
click "${DEMO_OPEN[@]}"
check "the chooser takes notes.svg and closes" choose notes.svg Return
move "${DEMO_REST[@]}"
check "not SVG: the view shows only its background" \
  shot_until "$out/14-not-svg.png" box_is none
check "not SVG: the program is still running" kill -0 "$DEMO_PID"

# --- the Open dialog previews an SVG file ----------------------------------
# The chooser's preview loads files through Fl_Shared_Image, which knows SVG
# once the demo has registered its handler. A directory of its own holds one
# gzip-compressed drawing, the list's second row (after "../"); a click on it
# shows the preview. The chooser is left in the fixtures' directory.
mkdir -p "$out/preview"
printf '%s' '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120"><circle cx="60" cy="60" r="56" fill="#20a040"/><rect x="40" y="40" width="40" height="40" fill="#ffffff"/></svg>' |
  gzip -c >"$out/preview/badge.svg"
click "${DEMO_OPEN[@]}"
poll chooser_shown
chooser=$(chooser_window)
eval "$(xdotool getwindowgeometry --shell "$chooser" | grep -E '^[XY]=')"
xdotool mousemove --sync $((X + 60)) $((Y + 10))
xdotool key ctrl+a
xdotool type --delay "${DEMO_TYPE_DELAY:-40}" preview/
xdotool key End
xdotool mousemove --sync $((X + 60)) $((Y + 73)) click 1
# The preview box: 160 x 220 at (325, 47) in the chooser.
previewed() {
  "$DEMO_IMPORT" -window root -crop "490x380+$X+$Y" +repage "$out/chooser-preview.png"
  green=$(count_colour "$out/chooser-preview.png" 325 47 160 220 "#20a040")
  white=$(count_colour "$out/chooser-preview.png" 325 47 160 220 "#ffffff")
  [ "$green" -gt 4000 ] && [ "$white" -gt 600 ]
}
green=0 white=0
poll previewed || true
check "the chooser previews the SVG drawing ($green green, $white white pixels)" \
  test "$green" -gt 4000 -a "$white" -gt 600
# A double click on "../" goes back up, then Escape: FLTK handles the keys
# after the clicks, in the directory they went to.
xdotool mousemove --sync $((X + 30)) $((Y + 55)) click --repeat 2 --delay 80 1
xdotool key Escape
check "Escape closes the chooser after the preview" poll no_chooser
# --- a file on which librsvg aborts: the helper dies, the demo lives on -----
# Only in builds with isolation (VANTREL_E2E_ISOLATION=1, set by CTest): a
# demo built without it renders opened files in process, and dies here.
# Only where this librsvg still aborts on the document (later releases
# render it): VANTREL_E2E_RENDER_PROBE renders it in a process of its own.
abort_doc="$here/../fuzz/known-librsvg-aborts/feTile_over_empty_flood.svg"
librsvg_aborts=1
if [ -n "${VANTREL_E2E_RENDER_PROBE:-}" ] &&
  "$VANTREL_E2E_RENDER_PROBE" "$abort_doc" 2>/dev/null; then
  librsvg_aborts=0
  echo "skipped: librsvg renders $(basename "$abort_doc") without aborting"
fi
if [ "${VANTREL_E2E_ISOLATION:-1}" = 1 ] && [ "$librsvg_aborts" = 1 ]; then
  # Opened files are rendered in the helper process, which librsvg ends; the
  # view shows FLTK's placeholder (a 20 x 20 box with a cross) instead.
  cp "$abort_doc" "$out/librsvg-abort.svg"
  click "${DEMO_OPEN[@]}"
  check "the chooser takes librsvg-abort.svg and closes" \
    choose librsvg-abort.svg Return
  move 240 400
  check "librsvg abort: the placeholder, 20 x 20 at (232, 197)" \
    shot_until "$out/14b-librsvg-abort.png" box_is "232 197 20 20"
  check "librsvg abort: the program is still running" kill -0 "$DEMO_PID"
  check "librsvg abort: the placeholder's cross" \
    pixel_is 242 207 "0 0 0" "$out/14b-librsvg-abort.png"
fi

# --- a built-in after a file; then close the window -------------------------
pick 1
move "${DEMO_REST[@]}"
# The emblem's disc touches its canvas; its outermost, nearly transparent
# edge pixels may blend to the background exactly.
logo_fills() { near_box "$(drawn_box "$1")" 83 48 319 319 2; }
check "Vantrel Logo fills its box at (83, 48) 319 x 319" \
  shot_until "$out/15-logo.png" logo_fills
echo "logo drawn at: $(drawn_box "$out/15-logo.png")"

# Escape closes an FLTK window; the event loop ends and main returns 0.
xdotool key Escape
status=0
demo_ended() { ! kill -0 "$DEMO_PID" 2>/dev/null; }
if ! poll demo_ended; then
  check "closing the window ends the program" false
else
  wait "$DEMO_PID" || status=$?
  DEMO_PID=""
  check "closing the window ends the program with status 0" test "$status" -eq 0
fi
rm -f "$out/again.png" "$out/menu.png" "$out/menu-closed.png"

echo "screenshots in $out"
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
