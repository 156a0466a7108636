#!/usr/bin/env bash
# Builds the Debian packages (debian/: libvantrel-dev, vantrel-render,
# vantrel-demo, vantrel-doc) with `dpkg-buildpackage -b -us -uc` in a copy of the tree
# and checks them with lintian, which must report no error. Then, unless
# --build-only, installs them with apt, checks what they put where, builds
# examples/hello_svg from a copy outside the tree against the installed
# packages twice, with find_package(Vantrel) and with pkg-config, and runs
# each on a private X server with scripts/check-example.sh, in process and
# isolated (which fails unless the helper the packages installed in
# /usr/libexec/vantrel is found and renders). The packages are removed
# again at the end.
#
# Installing needs root and changes the system: CI runs it in the Debian 13
# chroot (scripts/debian13.sh bash scripts/check-debian-packages.sh).
#   check-debian-packages.sh [--build-only]
#   VANTREL_DEB_DIR   if set, the .deb files and lintian's report are
#                     copied there
#   VANTREL_JOBS      parallel build jobs (default: every processor)
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_check_deps
install=1
[ "${1:-}" = "--build-only" ] && install=0

work=$(mktemp -d /tmp/vantrel-deb-XXXXXX)
packages=(libvantrel-dev vantrel-render vantrel-demo vantrel-doc)
cleanup() {
  if [ "$install" = 1 ]; then
    apt-get purge -y -qq "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== dpkg-buildpackage -b -us -uc (in a copy of the tree)"
src=$work/vantrel
mkdir -p "$src"
tar -C "$VANTREL_ROOT" --exclude='./build*' --exclude='./.git' \
  --exclude='./obj-*' -cf - . | tar -C "$src" -xf -
(
  cd "$src"
  export DEB_BUILD_OPTIONS="parallel=${VANTREL_JOBS:-$(nproc)}"
  dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1 ||
    { tail -n 60 "$work/build.log" >&2; exit 1; }
)
changes=$(find "$work" -maxdepth 1 -name 'vantrel_*.changes' | head -n1)
[ -n "$changes" ] || { echo "dpkg-buildpackage made no .changes file" >&2; exit 1; }
for p in "${packages[@]}"; do
  ls "$work/${p}"_*.deb >/dev/null 2>&1 || { echo "no package $p was built" >&2; exit 1; }
done
for deb in "$work"/*.deb; do
  echo "-- $(basename "$deb")"
  dpkg-deb --contents "$deb" |
    awk '$1 ~ /^-/ { if (++n <= 12) print "   " $NF }
         END { if (n > 12) print "   ... and " n - 12 " more files" }'
done

echo "== lintian (no errors allowed)"
lintian_status=0
lintian --fail-on error --tag-display-limit 0 "$changes" >"$work/lintian.txt" 2>&1 ||
  lintian_status=$?
if [ -s "$work/lintian.txt" ]; then cat "$work/lintian.txt"; else echo "(no tags)"; fi
if [ -n "${VANTREL_DEB_DIR:-}" ]; then
  mkdir -p "$VANTREL_DEB_DIR"
  cp "$work"/*.deb "$work/lintian.txt" "$VANTREL_DEB_DIR/"
fi
[ "$lintian_status" -eq 0 ] || { echo "lintian failed (status $lintian_status)" >&2; exit 1; }
[ "$install" = 1 ] || { echo "== packages built"; exit 0; }

echo "== apt-get install the packages"
for p in "${packages[@]}"; do debs+=("$(ls "$work/${p}"_*.deb)"); done
apt-get install -y -qq "${debs[@]}" >/dev/null
helper=/usr/libexec/vantrel/vantrel-render
[ -x "$helper" ] || { echo "missing after install: $helper" >&2; exit 1; }
for f in /usr/include/vantrel/Fl_SVG_Image.H /usr/include/vantrel/Fl_SVG_Skin.H \
  /usr/share/doc/vantrel-doc/html/index.html \
  /usr/share/doc/vantrel-doc/html/classvantrel_1_1Fl__SVG__Image.html; do
  [ -f "$f" ] || { echo "missing after install: $f" >&2; exit 1; }
done
# The helper's path is compiled into the package's CMake files and vantrel.pc
# (there relative to the .pc file's own folder).
pc_dir=$(pkg-config --cflags vantrel | tr ' ' '\n' |
  sed -n 's/^-DVANTREL_RENDER_HELPER_DIR=//p')
if [ -z "$pc_dir" ] || [ "$(realpath "$pc_dir/vantrel-render")" != "$helper" ]; then
  echo "vantrel.pc does not name $helper: $(pkg-config --cflags vantrel)" >&2
  exit 1
fi
env -u DISPLAY -u WAYLAND_DISPLAY vantrel-demo --version

strict=(-Wall -Wextra -Werror)
echo "== example with find_package(Vantrel), from the packages"
cp -r examples "$work/cmake-src"
cmake -S "$work/cmake-src" -B "$work/cmake-build" -DCMAKE_CXX_FLAGS="${strict[*]}" \
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON >/dev/null
grep -q '^Vantrel_DIR:PATH=/usr/lib/.*/cmake/Vantrel$' "$work/cmake-build/CMakeCache.txt" ||
  { echo "find_package(Vantrel) did not use the installed package" >&2; exit 1; }
cmake --build "$work/cmake-build" -j"${VANTREL_JOBS:-$(nproc)}" >/dev/null

echo "== example with pkg-config, from the packages"
cp -r examples "$work/pc-src"
make -C "$work/pc-src" -j"${VANTREL_JOBS:-$(nproc)}" CXXFLAGS="-O2 ${strict[*]}" >/dev/null

echo "== run both on a private X server, in process and isolated"
for how in cmake-build pc-src; do
  bash scripts/with-x.sh bash scripts/check-example.sh \
    "deb-$how" "$work/$how/hello_svg"
  bash scripts/with-x.sh bash scripts/check-example.sh \
    "deb-$how-isolated" "$work/$how/hello_svg" --isolated
done
echo "== Debian packages passed"
