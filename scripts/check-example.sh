#!/usr/bin/env bash
# Runs one build of examples/hello_svg on the X server in DISPLAY and
# clicks its SVG button twice: on a transparent corner, which must be
# refused, and on the drawing, which must call back once. The program must
# print nothing on stderr and exit by itself with status 0. Used by
# scripts/check-install.sh, through scripts/with-x.sh.
#   check-example.sh NAME PROGRAM [ARGUMENT...]
# The arguments are passed on to the program.
#   VANTREL_SHOT_DIR    if set, a screenshot is saved there as NAME.png
set -euo pipefail
name=$1 exe=$2
shift 2
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$exe" --exit-after 5 "$@" >"$out" 2>"$err" &
pid=$!
status=0
if wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^Hello SVG$' |
         head -n1) && [ -n "$wid" ]; then
  sleep 1  # let the window draw: an undrawn button has no shape yet
  # The button is at (180, 78), 140 x 44, a pill with transparent corners.
  # Press, hold, release, as a hand does: the release is tested against
  # the down face, which has pixels only once the pressed button was drawn.
  for at in "182 80" "250 100"; do
    read -r x y <<<"$at"
    xdotool mousemove --window "$wid" "$x" "$y" mousedown 1
    sleep 0.3
    xdotool mouseup 1
    sleep 0.3
  done
  if [ -n "${VANTREL_SHOT_DIR:-}" ]; then
    mkdir -p "$VANTREL_SHOT_DIR"
    import -window root -crop 340x200+0+0 "$VANTREL_SHOT_DIR/$name.png"
  fi
else
  echo "$name: no window 'Hello SVG' appeared" >&2
  status=1
fi
wait "$pid" || { echo "$name: exited with status $?" >&2; status=1; }
clicks=$(grep -c '^clicked$' "$out" || true)
if [ "$clicks" != 1 ]; then
  echo "$name: expected one callback from the two clicks, got $clicks" >&2
  status=1
fi
if [ -s "$err" ]; then
  echo "$name: wrote to stderr:" >&2
  cat "$err" >&2
  status=1
fi
[ $status -eq 0 ] && echo "$name: ok"
exit $status
