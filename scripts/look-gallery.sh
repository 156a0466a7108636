#!/usr/bin/env bash
# Runs tests/look_gallery in every shipped skin (and in none) on the X
# server in DISPLAY: prints each skin's contrast tables (its widgets page
# and its tables page) and saves what the windows show as
# DIR/gallery-SKIN.png and DIR/tables-SKIN.png, then screenshots of an open menu,
# an open choice, fl_message(), fl_choice(), the file chooser and the
# colour chooser in that skin (DIR/menu-SKIN.png and so on).
#   look-gallery.sh BUILD_DIR DIR
#   VANTREL_LOOK_SKINS   the skins (default: all shipped ones and none)
#   VANTREL_LOOK_SCALE   device pixels a unit (FLTK 1.4 with
#                        FLTK_SCALING_FACTOR set to the same; default 1)
# For instance: scripts/with-x.sh scripts/look-gallery.sh build /tmp/shots
set -euo pipefail
build=$1 dir=$2
gallery="$build/tests/look_gallery"
k=${VANTREL_LOOK_SCALE:-1}
mkdir -p "$dir"
status=0
for skin in ${VANTREL_LOOK_SKINS:-light dark light-contrast dark-contrast none}; do
  echo "== $skin"
  "$gallery" "$skin" "$dir/gallery-$skin.ppm" || status=1
  convert "$dir/gallery-$skin.ppm" "$dir/gallery-$skin.png"
  rm -f "$dir/gallery-$skin.ppm"
  echo "== $skin, tables"
  "$gallery" "$skin" "$dir/tables-$skin.ppm" --page tables || status=1
  convert "$dir/tables-$skin.ppm" "$dir/tables-$skin.png"
  rm -f "$dir/tables-$skin.ppm"
  # Menus: opened with the pointer, the first item under it.
  for menu in "menu 15 12 30 40" "choice 280 118 290 150"; do
    read -r name x y ix iy <<<"$menu"
    "$gallery" "$skin" /dev/null --stay 4 >/dev/null &
    pid=$!
    wid=$(timeout 10 xdotool search --sync --onlyvisible --name \
      '^look gallery$' | head -n1)
    sleep 0.5
    xdotool mousemove --window "$wid" $((x * k)) $((y * k)) click 1
    sleep 0.5
    xdotool mousemove --window "$wid" $((ix * k)) $((iy * k))
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    import -window root -crop "$((560 * k))x$((420 * k))+$X+$Y" "$dir/$name-$skin.png"
    xdotool mousemove 1200 1000 click 1
    wait "$pid" || true
  done
  xdotool mousemove 700 400
  for dialog in message choice file color; do
    "$gallery" "$skin" /dev/null --stay 3 --dialog "$dialog" >/dev/null &
    pid=$!
    sleep 1.5
    import -window root -trim +repage "$dir/dialog-$dialog-$skin.png"
    wait "$pid" || true
  done
done
exit "$status"
