#!/usr/bin/env bash
# End-to-end: runs the toolbar example (examples/toolbar.cxx) on the X
# server in DISPLAY, drives it with real pointer moves and clicks (xdotool)
# and reads back what it drew from screenshots (ImageMagick).
#   e2e_toolbar.sh PROGRAM OUTPUT_DIR
# Every icon must take a click on a transparent corner (icon buttons are
# not shaped), the icons must show each theme's colours up, hovered and
# pressed, and the program must print one line per click, nothing on
# stderr, and exit with status 0. The screenshots stay in OUTPUT_DIR.
set -euo pipefail
prog="$1"
out="$2"
if [ -z "${DISPLAY:-}" ]; then
  echo "e2e_toolbar: needs an X server (run it through scripts/with-x.sh)" >&2
  exit 1
fi
C=/usr/bin/convert
mkdir -p "$out"
rm -f "$out"/*.png "$out"/stdout "$out"/stderr

"$prog" --exit-after 60 >"$out/stdout" 2>"$out/stderr" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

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

wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^Toolbar$' |
  head -n1) || true
if [ -z "$wid" ]; then
  echo "FAILED: no window 'Toolbar' appeared" >&2
  exit 1
fi
sleep 1

# The layout of examples/toolbar.cxx: toolbar T (0 dark, 1 light) is 39
# pixels high; its button I is 27 x 27 at (8 + 31 I, 39 T + 6) and shows
# its 24 x 24 icon at its top left corner.
button_x() { echo $((8 + 31 * $1)); }
button_y() { echo $((39 * $1 + 6)); }
ids=(new open save cut copy paste)
themes=(dark light)

shot() { import -window "$wid" "$out/$1.png"; }
# "#rrggbb" of pixel X, Y of a screenshot.
pixel() {
  "$C" "$out/$1.png" -format "#%[hex:p{$2,$3}]" info: | tr 'A-F' 'a-f' |
    cut -c1-7
}
is_colour() {  # is_colour SHOT X Y COLOUR
  local got
  got=$(pixel "$1" "$2" "$3")
  [ "$got" = "$4" ] || {
    echo "  pixel $2,$3 of $1: $got, expected $4" >&2
    return 1
  }
}

# A pixel on the top edge of the save icon's body (the stroke along y = 4,
# 2 wide, covers rows 3 and 4 entirely), and one in the icon's margin.
stroke_dx=10 stroke_dy=3 margin_dx=1 margin_dy=1
save_x=$(button_x 2)

xdotool mousemove --window "$wid" 300 100
sleep 0.3
shot up
for t in 0 1; do
  y=$(button_y "$t")
  case $t in
  0) icon="#e0e0e0" box="#2b2b2b" ;;
  1) icon="#37474f" box="#f2f2f2" ;;
  esac
  check "${themes[$t]} save icon drawn in the theme's colour" \
    is_colour up $((save_x + stroke_dx)) $((y + stroke_dy)) "$icon"
  check "${themes[$t]} icon margin shows the toolbar" \
    is_colour up $((save_x + margin_dx)) $((y + margin_dy)) "$box"
done

xdotool mousemove --window "$wid" $((save_x + 13)) $(($(button_y 0) + 13))
sleep 0.5
shot hover
check "hovered dark save turns the accent colour" \
  is_colour hover $((save_x + stroke_dx)) $(($(button_y 0) + stroke_dy)) \
  "#4fc3f7"
check "the light save beside it stays as it was" \
  is_colour hover $((save_x + stroke_dx)) $(($(button_y 1) + stroke_dy)) \
  "#37474f"

# Pressed and held on the light save's margin: the pressed box and face.
y=$(button_y 1)
xdotool mousemove --window "$wid" $((save_x + margin_dx)) $((y + margin_dy))
sleep 0.3
xdotool mousedown 1
sleep 0.5
shot pressed
xdotool mouseup 1
sleep 0.3
check "pressed light save shows its pressed colour" \
  is_colour pressed $((save_x + stroke_dx)) $((y + stroke_dy)) "#0d47a1"
check "over the pressed box colour" \
  is_colour pressed $((save_x + margin_dx + 3)) $((y + margin_dy)) "#d0dcf0"

# A click on the transparent top left corner of every icon.
expected="light save"
for t in 0 1; do
  for i in "${!ids[@]}"; do
    xdotool mousemove --window "$wid" $(($(button_x "$i") + margin_dx)) \
      $(($(button_y "$t") + margin_dy)) click 1
    sleep 0.2
    expected+=$'\n'"${themes[$t]} ${ids[$i]}"
  done
done
shot clicked

# Escape closes an FLTK window, and with it the program. Without a window
# manager the keyboard follows the pointer, which is on the window.
xdotool key Escape
status=0
if timeout 20 tail --pid="$pid" -f /dev/null; then
  wait "$pid" || status=$?
else
  echo "  still running 20 seconds after Escape" >&2
  kill "$pid"
  wait "$pid" || true
  status=1
fi
trap - EXIT
check "exits with status 0" [ "$status" -eq 0 ]
check "one line per click, in order" [ "$(cat "$out/stdout")" = "$expected" ]
check "nothing on stderr" [ ! -s "$out/stderr" ]
if [ "$(cat "$out/stdout")" != "$expected" ]; then
  diff <(echo "$expected") "$out/stdout" >&2 || true
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; screenshots in $out" >&2
  exit 1
fi
echo "all checks passed"
