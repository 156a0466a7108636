#!/usr/bin/env bash
# vantrel-demo's command line: --help and --version answer without a
# display (before FLTK opens one), a wrong option or skin fails with the
# usage on stderr, and on the X server in DISPLAY --skin starts the demo in
# that skin while FLTK's own options (-bg here) still take effect.
#   e2e_demo_options.sh PROGRAM
set -euo pipefail
demo=$1
# shellcheck source=scripts/demo-x.sh
source "$(dirname "$0")/../scripts/demo-x.sh"
out=$(mktemp) err=$(mktemp)
trap 'demo_stop; rm -f "$out" "$err"' EXIT
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

# run EXPECTED_STATUS ARGUMENT...: the demo without any display.
run() {
  local want=$1 status=0
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY "$demo" "$@" >"$out" 2>"$err" || status=$?
  [ "$status" = "$want" ] || fail "vantrel-demo $*: status $status, not $want"
}

run 0 --help
grep -q -- '--skin NAME' "$out" || fail "--help: no --skin in the usage"
grep -q 'plain, light, dark' "$out" || fail "--help: the skins are not listed"
grep -q -- '-s\[cheme\]' "$out" || fail "--help: FLTK's options are not listed"
[ ! -s "$err" ] || fail "--help wrote to stderr: $(cat "$err")"

run 0 --version
grep -qE '^vantrel-demo [0-9]+\.[0-9]+\.[0-9]+$' "$out" ||
  fail "--version printed '$(cat "$out")'"

for bad in "--bogus" "--skin purple" "--skin" "stray"; do
  read -ra args <<<"$bad"
  run 2 "${args[@]}"
  grep -q '^Usage: vantrel-demo' "$err" || fail "$bad: no usage on stderr"
  [ ! -s "$out" ] || fail "$bad wrote to stdout"
done

# pixel_after ARGUMENT...: the colour right of the view and above the
# command buttons (the panel there is in FL_BACKGROUND2_COLOR), as rrggbb.
pixel_after() {
  demo_start "$demo" "$@"
  demo_shot "$out.png"
  demo_stop
  "$DEMO_CONVERT" "$out.png" -format '%[hex:p{495,60}]' info: | cut -c1-6 |
    tr 'A-F' 'a-f'
  rm -f "$out.png"
}
# The dark skin's data-background2, and FLTK's -bg2 option as given.
got=$(pixel_after --skin dark)
[ "$got" = 1f1f1f ] || fail "--skin dark: background2 $got, not 1f1f1f"
got=$(pixel_after -bg2 '#336699')
[ "$got" = 336699 ] || fail "-bg2 '#336699': background2 $got, not 336699"

[ $failed -eq 0 ] && echo "vantrel-demo's options: ok"
exit $failed
