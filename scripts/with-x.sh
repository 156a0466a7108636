#!/usr/bin/env bash
# Runs a command on a private Xvfb display, so that no test depends on a
# display somebody left open (and no test window pops up on a desktop).
# Works the same from a Wayland session, an X session or none: the command
# sees only the private display, with X11 forced (FLTK 1.4 would otherwise
# open its windows on the Wayland desktop).
#   with-x.sh COMMAND...
#
# How the server is started, and why:
# - -noreset: by default an X server resets when its last client leaves,
#   and a client that connects during the reset is refused ("Can't open
#   display"). Tests are short-lived clients, often the only one, so under
#   ctest -j2 this happened a few times in a thousand starts.
# - -displayfd: the server itself picks a free display number (its lock
#   file decides, atomically) and writes it once it accepts connections, so
#   runs started at once on one machine never share a display, and nothing
#   runs before the server is ready.
# - A cookie of its own in a private XAUTHORITY file: other local users'
#   programs cannot connect.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: with-x.sh COMMAND..." >&2
  exit 2
fi

# shellcheck source=scripts/private-server.sh
source "$(dirname "$0")/private-server.sh"
server_dir vantrel-x
dir=$SERVER_DIR

# The server reads every entry of its -auth file whatever display it names;
# the client's entry, for the display the server picks, is added after.
cookie=$(mcookie)
auth="$dir/Xauthority"
touch "$auth"
xauth -q -f "$auth" add :0 . "$cookie"

mkfifo "$dir/displayfd"
Xvfb -displayfd 3 -noreset -nolisten tcp -auth "$auth" \
  -screen 0 1280x1024x24 3>"$dir/displayfd" >"$dir/xvfb.log" 2>&1 &
SERVER_PID=$!
# The number arrives when the server is ready; nothing if it failed.
number=""
read -r number <"$dir/displayfd" || true
if [ -z "$number" ]; then
  echo "with-x.sh: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
xauth -q -f "$auth" add ":$number" . "$cookie"

set +e
env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET DISPLAY=":$number" \
  XAUTHORITY="$auth" FLTK_BACKEND=x11 XDG_SESSION_TYPE=x11 GDK_BACKEND=x11 \
  "$@"
status=$?
set -e
exit "$status"
