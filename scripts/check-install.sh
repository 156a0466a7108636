#!/usr/bin/env bash
# Installs Vantrel into a temporary prefix, then builds examples/hello_svg
# from outside the source tree twice, once with find_package(Vantrel) and
# once with pkg-config, and runs each build on a private X server: it must
# show its window, refuse a click on a transparent corner of its SVG button,
# call back once for a click on the drawing, print nothing on stderr and
# exit by itself with status 0. The README's usage example must build against
# the installed copy too. Then builds the reference docs, which must
# come without Doxygen warnings. Installs the dependencies first.
#   VANTREL_BUILD_DIR   build folder for the library (default: build-install)
#   VANTREL_SHOT_DIR    if set, a screenshot of each run is saved there
set -euo pipefail

# Runs on the X server: check-install.sh --run-example NAME EXECUTABLE
if [ "${1:-}" = "--run-example" ]; then
  name=$2 exe=$3
  out=$(mktemp) err=$(mktemp)
  "$exe" --exit-after 5 >"$out" 2>"$err" &
  pid=$!
  status=0
  if wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^Hello SVG$' |
           head -n1) && [ -n "$wid" ]; then
    sleep 1  # let the window draw: an undrawn button has no shape yet
    # The button is at (180, 78), 140 x 44, a pill with transparent corners.
    # Press, hold, release, as a hand does: the release is tested against
    # the down face, which has pixels only once the pressed button was drawn.
    for at in "182 80" "250 100"; do
      # shellcheck disable=SC2086
      xdotool mousemove --window "$wid" $at mousedown 1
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
  rm -f "$out" "$err"
  [ $status -eq 0 ] && echo "$name: ok"
  exit $status
fi

cd "$(dirname "$0")/.."
src=$PWD
bash scripts/install-deps.sh
build="${VANTREL_BUILD_DIR:-build-install}"
work=$(mktemp -d /tmp/vantrel-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

echo "== build and install into $prefix"
cmake -S . -B "$build" -DVANTREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
cmake --install "$build" --prefix "$prefix" >/dev/null

pcdir=$(dirname "$(find "$prefix" -name vantrel.pc)")
for f in include/vantrel/Fl_SVG_Image.H include/vantrel/Fl_SVG_Button.H; do
  [ -f "$prefix/$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
[ -f "$pcdir/../libvantrel.a" ] || { echo "libvantrel.a not beside pkgconfig/" >&2; exit 1; }
if [ -x "$build/demo/vantrel-demo" ] && [ ! -x "$prefix/bin/vantrel-demo" ]; then
  echo "vantrel-demo was built but not installed" >&2
  exit 1
fi

# The examples are built from copies outside the tree, so that nothing but
# the installed files can be found.
strict="-Wall -Wextra -Werror"

echo "== example with find_package(Vantrel)"
cp -r examples "$work/cmake-src"
cmake -S "$work/cmake-src" -B "$work/cmake-build" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$strict" \
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON >/dev/null
grep -q "^Vantrel_DIR:PATH=$prefix/" "$work/cmake-build/CMakeCache.txt" ||
  { echo "find_package(Vantrel) did not use the installed package" >&2; exit 1; }
cmake --build "$work/cmake-build"

echo "== example with pkg-config"
cp -r examples "$work/pc-src"
PKG_CONFIG_PATH="$pcdir" make -C "$work/pc-src" CXXFLAGS="-O2 $strict"

echo "== the README's usage example, with pkg-config"
awk '/^## Usage/ { u = 1 } u && /^```cpp/ { f = 1; next } f && /^```/ { exit }
     f' README.md >"$work/readme_example.cxx"
[ -s "$work/readme_example.cxx" ] ||
  { echo "no C++ example under README's Usage heading" >&2; exit 1; }
# shellcheck disable=SC2046
g++ -std=c++17 $strict -o "$work/readme_example" "$work/readme_example.cxx" \
  $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --static --libs vantrel)

echo "== run both on a private X server"
bash scripts/with-x.sh bash "$src/scripts/check-install.sh" --run-example \
  find_package "$work/cmake-build/hello_svg"
bash scripts/with-x.sh bash "$src/scripts/check-install.sh" --run-example \
  pkg-config "$work/pc-src/hello_svg"
echo "== reference docs"
cmake --build "$build" --target docs
if [ -f "$build/docs/warnings.log" ] && [ -s "$build/docs/warnings.log" ]; then
  echo "Doxygen warnings in the public headers:" >&2
  cat "$build/docs/warnings.log" >&2
  exit 1
fi
echo "== install check passed"
