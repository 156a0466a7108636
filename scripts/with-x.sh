#!/usr/bin/env bash
# Runs a command on a private Xvfb display, so that no test depends on a
# display somebody left open (and no test window pops up on a desktop).
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
