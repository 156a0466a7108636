#!/usr/bin/env bash
# Runs a command on a private headless Wayland compositor (sway, drawing
# with pixman, no input devices, one output), with Wayland forced: FLTK 1.4
# opens its windows there, whatever session (Wayland, X or none) the caller
# is in.
#   with-wayland.sh [--scale S[,S...]] COMMAND...
#     --scale S   the output's scale (default 1): 2 is a HiDPI screen; one
#                 output per scale given, side by side (HEADLESS-1, -2...)
# Each output is 1600 x 1200 device pixels; every window floats at its own
# size, on the first output. grim takes screenshots (WAYLAND_DISPLAY is
# set), swaymsg moves windows (SWAYSOCK is set).
# Needs sway (and grim for screenshots), and a writable /dev/shm for the
# compositor's buffers (scripts/debian13.sh mounts one in its chroot).
set -euo pipefail

scale=1
if [ "${1:-}" = "--scale" ]; then
  scale=$2
  shift 2
fi
if [ $# -eq 0 ]; then
  echo "usage: with-wayland.sh [--scale S] COMMAND..." >&2
  exit 2
fi
if ! command -v sway >/dev/null; then
  echo "with-wayland.sh: sway is missing (VANTREL_WAYLAND=1 bash scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# The compositor's socket, lock and IPC socket live in a runtime folder of
# its own (mode 0700, as XDG_RUNTIME_DIR must be).
# shellcheck source=scripts/private-server.sh
source "$(dirname "$0")/private-server.sh"
server_dir vantrel-wayland
dir=$SERVER_DIR

IFS=, read -ra scales <<<"$scale"
x=0
for i in "${!scales[@]}"; do
  echo "output HEADLESS-$((i + 1)) mode 1600x1200 position $x 0 scale ${scales[$i]}"
  # The next output starts where this one ends, in logical units.
  x=$(awk -v x="$x" -v s="${scales[$i]}" 'BEGIN { printf "%d", x + 1600 / s }')
done >"$dir/config"
cat >>"$dir/config" <<EOF
xwayland disable
swaybg_command -
default_border none
default_floating_border none
for_window [title=".*"] floating enable
for_window [app_id=".*"] floating enable
EOF

# sway reads the environment it is started with; the command gets its own.
env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK XDG_RUNTIME_DIR="$dir" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_HEADLESS_OUTPUTS=${#scales[@]} \
  sway --config "$dir/config" >"$dir/sway.log" 2>&1 &
SERVER_PID=$!

# Ready when its socket accepts a client: swaymsg answers through the IPC
# socket, which sway opens after the Wayland socket.
socket=""
for _ in $(seq 1 100); do
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then break; fi
  for s in "$dir"/wayland-*; do
    case "$s" in *.lock) continue ;; esac
    [ -S "$s" ] && socket=$(basename "$s")
  done
  ipc=$(find "$dir" -maxdepth 1 -name 'sway-ipc.*.sock' -print -quit)
  if [ -n "$socket" ] && [ -n "$ipc" ] &&
     SWAYSOCK="$ipc" swaymsg -t get_outputs >/dev/null 2>&1; then
    break
  fi
  socket=""
  sleep 0.05
done
if [ -z "$socket" ]; then
  echo "with-wayland.sh: sway did not start:" >&2
  cat "$dir/sway.log" >&2
  exit 1
fi

set +e
env -u DISPLAY -u XAUTHORITY XDG_RUNTIME_DIR="$dir" WAYLAND_DISPLAY="$socket" \
  SWAYSOCK="$ipc" FLTK_BACKEND=wayland XDG_SESSION_TYPE=wayland \
  GDK_BACKEND=wayland "$@"
status=$?
set -e
exit "$status"
