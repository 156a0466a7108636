#!/usr/bin/env bash
# Makes the README's picture, docs/hello-vantrel.png: the program under the
# README's "Usage" heading, built against this tree installed into a
# temporary prefix, shown with the light skin and with the dark one on a
# private Xvfb, the two windows side by side.
#   readme-screenshot.sh [PNG]      default: docs/hello-vantrel.png
#   VANTREL_BUILD_DIR   build folder (default: build)
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_check_deps
build=$(vantrel_abs "${VANTREL_BUILD_DIR:-build}")
png=$(vantrel_abs "${1:-docs/hello-vantrel.png}")
work=$(mktemp -d /tmp/vantrel-readme-XXXXXX)
trap 'rm -rf "$work"' EXIT
vantrel_configure "$build"
vantrel_build "$build"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
awk '/^## Usage/ { u = 1 } u && /^```cpp/ { f = 1; next } f && /^```/ { exit }
     f' README.md >"$work/hello.cxx"
# shellcheck disable=SC2046
g++ -std=c++17 -o "$work/hello" "$work/hello.cxx" \
  $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --static --libs vantrel)
# shellcheck disable=SC2016  # expanded by the inner shell
bash scripts/with-x.sh bash -c '
  set -euo pipefail
  for skin in light dark; do
    "$1/hello" "$skin" &
    pid=$!
    wid=$(timeout 10 xdotool search --sync --onlyvisible --name "^Hello Vantrel\$" | head -n1)
    sleep 1  # the first draw
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    /usr/bin/import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1/$skin.png"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  done' bash "$work"
/usr/bin/convert "$work/light.png" "$work/dark.png" +append "$png"
echo "README picture: $png"
