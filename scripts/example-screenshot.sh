#!/usr/bin/env bash
# Runs an example program on the X server in DISPLAY, waits for its window
# (found by its title) and saves what the window shows as a PNG.
#   example-screenshot.sh TITLE PNG_FILE PROGRAM [ARGUMENT...]
# For instance, through scripts/with-x.sh:
#   scripts/with-x.sh scripts/example-screenshot.sh 'Vantrel backgrounds' \
#     docs/backgrounds.png build/tests/example_backgrounds
set -euo pipefail
title=$1 png=$2 exe=$3
shift 3
"$exe" --exit-after 8 "$@" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
wid=$(timeout 10 xdotool search --sync --onlyvisible --name "^$title\$" |
      head -n1)
[ -n "$wid" ] || { echo "no window '$title' appeared" >&2; exit 1; }
sleep 1  # let it draw
/usr/bin/import -window "$wid" "$png"
echo "saved $png"
