# shellcheck shell=bash
# What scripts/with-x.sh and scripts/with-wayland.sh share: a private
# folder (mode 0700) for a display server started in the background, both
# gone when the script ends, however it ends. Sourced; changes no folder.
SERVER_DIR=""
SERVER_PID=""

# shellcheck disable=SC2317  # run by the EXIT trap
server_cleanup() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  [ -z "$SERVER_DIR" ] || rm -rf "$SERVER_DIR"
}

# server_dir NAME: makes SERVER_DIR, and the traps that clean up.
server_dir() {
  SERVER_DIR=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  chmod 700 "$SERVER_DIR"
  trap server_cleanup EXIT
  trap 'exit 130' INT TERM
}
