#!/usr/bin/env bash
# End-to-end: runs the icon browser example (examples/icon_browser.cxx) on
# the X server in DISPLAY, saves a screenshot of its window and checks
# what it drew: the 256 px Tango folder, the symbolic icons in each panel's
# label colour, and Tango icons in the grid. The program must print its
# first paint, nothing on stderr, and exit by itself with status 0.
#   e2e_icon_browser.sh PROGRAM PNG_FILE
set -euo pipefail
prog="$1" png="$2"
if [ -z "${DISPLAY:-}" ]; then
  echo "e2e_icon_browser: needs an X server (run it through scripts/with-x.sh)" >&2
  exit 1
fi
mkdir -p "$(dirname "$png")"
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$prog" --exit-after 8 >"$out" 2>"$err" &
pid=$!
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Icon Browser$' |
  head -n1) || true
if [ -z "$wid" ]; then
  fail "no window 'Icon Browser' appeared"
else
  sleep 2
  import -window "$wid" "$png"
  # Pixels of a region of the screenshot: how many are near a colour.
  near() {  # near X Y W H R G B
    /usr/bin/convert "$png" -crop "$3x$4+$1+$2" +repage -depth 8 txt:- |
      awk -v r="$5" -v g="$6" -v b="$7" -F'[(),]' 'NR > 1 {
        d = ($3 - r) ^ 2 + ($4 - g) ^ 2 + ($5 - b) ^ 2; if (d < 900) n++ }
        END { print n + 0 }'
  }
  # The dark panel's symbolic icons in its light label colour, the light
  # panel's in its dark one.
  [ "$(near 448 298 520 32 235 235 235)" -gt 100 ] ||
    fail "dark panel: no symbolic icon in its label colour"
  [ "$(near 448 350 520 32 46 52 54)" -gt 100 ] ||
    fail "light panel: no symbolic icon in its label colour"
  # The 256 px Tango folder: Tango's folder blue-grey fills much of it.
  [ "$(near 370 10 264 256 255 255 255)" -lt 60000 ] ||
    fail "the 256 px folder is not drawn"
  # The grid: not blank white.
  [ "$(near 14 428 900 300 255 255 255)" -lt 250000 ] ||
    fail "the grid shows no icons"
fi
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exited with status $status"
grep -q '^first paint: [0-9]* ms for [0-9]* icons by name$' "$out" ||
  fail "no first paint printed: $(cat "$out")"
[ ! -s "$err" ] || fail "wrote to stderr: $(cat "$err")"
cat "$out"
[ "$failures" -eq 0 ] && echo "all checks passed"
exit $((failures != 0))
