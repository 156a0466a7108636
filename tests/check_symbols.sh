#!/usr/bin/env bash
# Fails when a symbol is defined both by Vantrel's library and by one of
# FLTK's libraries (static archives or shared objects): FLTK 1.4's images
# library has an Fl_SVG_Image of its own, and a program links both.
#   check_symbols.sh LIBVANTREL FLTK_LIBRARY...
set -euo pipefail

defined() {
  case "$1" in
    *.so | *.so.*) nm -D --defined-only "$1" ;;
    *) nm -g --defined-only "$1" 2>/dev/null ;;
  esac | awk 'NF >= 3 && $2 ~ /^[A-TV-Z]$/ && $2 != "W" && $2 != "V" { print $3 }' |
    sort -u
}

ours=$(mktemp)
trap 'rm -f "$ours"' EXIT
defined "$1" >"$ours"
[ -s "$ours" ] || { echo "no symbols read from $1" >&2; exit 1; }
shift
status=0
for lib in "$@"; do
  [ -e "$lib" ] || continue
  both=$(defined "$lib" | comm -12 "$ours" -)
  if [ -n "$both" ]; then
    echo "defined by both $lib and Vantrel:" >&2
    echo "$both" | c++filt >&2
    status=1
  else
    echo "no symbol shared with $lib"
  fi
done
exit $status
