#!/usr/bin/env bash
# Runs tests/look_gallery in every shipped skin (and in none) on the X
# server in DISPLAY: prints each skin's contrast table and saves what the
# window shows as DIR/gallery-SKIN.png.
#   look-gallery.sh BUILD_DIR DIR
# For instance: scripts/with-x.sh scripts/look-gallery.sh build /tmp/shots
set -euo pipefail
build=$1 dir=$2
mkdir -p "$dir"
status=0
for skin in light dark light-contrast dark-contrast none; do
  echo "== $skin"
  "$build/tests/look_gallery" "$skin" "$dir/gallery-$skin.ppm" || status=1
  convert "$dir/gallery-$skin.ppm" "$dir/gallery-$skin.png"
  rm -f "$dir/gallery-$skin.ppm"
done
exit "$status"
