#!/usr/bin/env bash
# Takes the pictures of examples/follow_desktop before and after the
# desktop switches to dark and to the Tango icon theme, in a private X
# display and desktop session (the real portal, GSettings in a keyfile):
#   desktop-screenshots.sh [BUILD_DIR]   (default: build)
# Writes docs/follow-desktop-light.png and docs/follow-desktop-dark.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
exe="$root/$build/tests/example_follow_desktop"
[ -x "$exe" ] || { echo "build $exe first" >&2; exit 1; }

if [ -z "${VANTREL_DESKTOP_SHOTS:-}" ]; then
  export VANTREL_DESKTOP_SHOTS=1
  exec bash "$root/scripts/with-x.sh" \
    bash "$root/tests/support/desktop_session.sh" bash "$0" "$@"
fi

set_key() { gsettings set org.gnome.desktop.interface "$1" "$2"; }
set_key color-scheme default
set_key icon-theme Adwaita
"$exe" --exit-after 20 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
wid=$(timeout 10 xdotool search --sync --onlyvisible --name "^Follows the desktop\$" |
  head -n1)
[ -n "$wid" ] || { echo "no window appeared" >&2; exit 1; }
sleep 2  # the portal starts and answers
import -window "$wid" "$root/docs/follow-desktop-light.png"
set_key color-scheme prefer-dark
set_key icon-theme Tango
sleep 1
import -window "$wid" "$root/docs/follow-desktop-dark.png"
echo "saved docs/follow-desktop-light.png docs/follow-desktop-dark.png"
