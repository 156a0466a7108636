#!/usr/bin/env bash
# Builds and runs vantrel-demo. Installs the dependencies first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${VANTREL_BUILD_DIR:-build}"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target vantrel-demo
exec "$build/demo/vantrel-demo"
