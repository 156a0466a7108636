#!/usr/bin/env bash
# Installs Vantrel into a temporary prefix other than the one configured,
# removes the render helper from the build tree, then builds
# examples/hello_svg from outside the source tree twice, once with
# find_package(Vantrel) and once with pkg-config, and runs each build on a
# private X server with scripts/check-example.sh, in process and isolated
# (the isolated run fails unless the installed helper is found and renders):
# it must show its window, refuse a click on a transparent corner of its SVG
# button, call back once for a click on the drawing, print nothing on stderr
# and exit by itself with status 0. The
# README's usage example must build against the installed copy too. Then
# builds the reference docs, which must come without Doxygen warnings.
#   VANTREL_BUILD_DIR   build folder for the library (default: build-install)
#   VANTREL_SHOT_DIR    if set, a screenshot of each run is saved there
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_check_deps
build="${VANTREL_BUILD_DIR:-build-install}"
work=$(mktemp -d /tmp/vantrel-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# Configured, never installed to: nothing may be found there.
configured=$work/configured-prefix

echo "== build, configured for $configured, and install into $prefix"
vantrel_configure "$build" -DVANTREL_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$configured"
vantrel_build "$build"
cmake --install "$build" --prefix "$prefix" >/dev/null

pcdir=$(dirname "$(find "$prefix" -name vantrel.pc)")
for f in include/vantrel/Fl_SVG_Image.H include/vantrel/Fl_SVG_Button.H; do
  [ -f "$prefix/$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
[ -f "$pcdir/../libvantrel.a" ] || { echo "libvantrel.a not beside pkgconfig/" >&2; exit 1; }
# Isolated images need their render helper where the library looks for it.
[ -x "$prefix/libexec/vantrel/vantrel-render" ] ||
  { echo "missing after install: libexec/vantrel/vantrel-render" >&2; exit 1; }
if [ -x "$build/demo/vantrel-demo" ] && [ ! -x "$prefix/bin/vantrel-demo" ]; then
  echo "vantrel-demo was built but not installed" >&2
  exit 1
fi
# The build tree's helper is gone, as after `rm -rf build`: the examples
# must find the installed one.
built_helper=$(find "$build" -type f -name vantrel-render -perm -u+x)
[ -n "$built_helper" ] || { echo "no helper in the build tree" >&2; exit 1; }
rm -f "$built_helper"
[ ! -e "$configured" ] || { echo "something was installed to $configured" >&2; exit 1; }

# The examples are built from copies outside the tree, so that nothing but
# the installed files can be found.
strict=(-Wall -Wextra -Werror)

echo "== example with find_package(Vantrel)"
cp -r examples "$work/cmake-src"
cmake -S "$work/cmake-src" -B "$work/cmake-build" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="${strict[*]}" \
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON >/dev/null
grep -q "^Vantrel_DIR:PATH=$prefix/" "$work/cmake-build/CMakeCache.txt" ||
  { echo "find_package(Vantrel) did not use the installed package" >&2; exit 1; }
cmake --build "$work/cmake-build"

echo "== example with pkg-config"
cp -r examples "$work/pc-src"
PKG_CONFIG_PATH="$pcdir" make -C "$work/pc-src" CXXFLAGS="-O2 ${strict[*]}"

echo "== the README's usage example, with pkg-config"
awk '/^## Usage/ { u = 1 } u && /^```cpp/ { f = 1; next } f && /^```/ { exit }
     f' README.md >"$work/readme_example.cxx"
[ -s "$work/readme_example.cxx" ] ||
  { echo "no C++ example under README's Usage heading" >&2; exit 1; }
# shellcheck disable=SC2046
g++ -std=c++17 "${strict[@]}" -o "$work/readme_example" "$work/readme_example.cxx" \
  $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --static --libs vantrel)

echo "== run both on a private X server"
bash scripts/with-x.sh bash scripts/check-example.sh \
  find_package "$work/cmake-build/hello_svg"
bash scripts/with-x.sh bash scripts/check-example.sh \
  pkg-config "$work/pc-src/hello_svg"
echo "== run both isolated, with the installed helper"
bash scripts/with-x.sh bash scripts/check-example.sh \
  find_package-isolated "$work/cmake-build/hello_svg" --isolated
bash scripts/with-x.sh bash scripts/check-example.sh \
  pkg-config-isolated "$work/pc-src/hello_svg" --isolated
echo "== reference docs"
cmake --build "$build" --target docs
if [ -f "$build/docs/warnings.log" ] && [ -s "$build/docs/warnings.log" ]; then
  echo "Doxygen warnings in the public headers:" >&2
  cat "$build/docs/warnings.log" >&2
  exit 1
fi
echo "== install check passed"
