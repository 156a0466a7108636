#!/usr/bin/env bash
# Builds the icon browser example and saves its window, on a private Xvfb,
# as docs/icon_browser.png (the icons guide's screenshot), through the same
# script that checks it (tests/e2e_icon_browser.sh).
#   VANTREL_BUILD_DIR   build folder (default: build)
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_check_deps
build="${VANTREL_BUILD_DIR:-build}"
vantrel_configure "$build" -DVANTREL_BUILD_TESTS=ON
vantrel_build "$build" example_icon_browser
bash scripts/with-x.sh bash tests/e2e_icon_browser.sh \
  "$build/tests/example_icon_browser" docs/icon_browser.png
