#!/usr/bin/env bash
# Runs the test suite (or the tests VANTREL_VALGRIND_FILTER names; CI
# chooses a subset) under valgrind memcheck, then vantrel-demo for
# a scripted session (built-in drawings, zooming, opening files) on a
# private Xvfb. Fails on any invalid read or write, use of uninitialised
# memory, bad free, or memory definitely lost; the one-time allocations of
# fontconfig, glib, Xlib and libxml2 that are never freed are suppressed in
# scripts/valgrind.supp.
#
#   VANTREL_BUILD_DIR        build folder (default: build-valgrind)
#   VANTREL_VALGRIND_FILTER  ctest -R regular expression (default: all)
#   VANTREL_VALGRIND_JOBS    tests run at once (default: the number of CPUs)
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_check_deps
root=$VANTREL_ROOT

build="${VANTREL_BUILD_DIR:-build-valgrind}"
logs="$root/$build/valgrind"
jobs="${VANTREL_VALGRIND_JOBS:-$(nproc)}"

# Every test command starts under valgrind: CMake puts the "emulator" in
# front of each test it registers for a target (gtest discovery included).
# Errors go to a log per process (the tests read their own stderr).
vg=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
    --show-leak-kinds=definite --errors-for-leak-kinds=definite
    --suppressions="$root/scripts/valgrind.supp" --gen-suppressions=all
    --child-silent-after-fork=yes --num-callers=30
    "--log-file=$logs/%p.log")
emulator=$(IFS=';'; echo "${vg[*]}")
vantrel_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREL_BUILD_TESTS=ON -DVANTREL_SANITIZE=OFF \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$emulator"
rm -rf "$logs"
mkdir -p "$logs"
# (The build lists each test program's tests, under valgrind too.)
vantrel_build "$build"

status=0
# The exhaustive pixel test checks arithmetic, not memory: it runs once per
# copy of the passes in the other builds.
exclude='^(e2e_demo|PixelPasses\.EveryCopyMatchesTheRuleForEveryCombination)$'
echo "== the test suite under valgrind"
# e2e_demo drives the program itself (not under valgrind): the demo's own
# session follows.
bash scripts/with-x.sh ctest --test-dir "$build" --output-on-failure \
  -j"$jobs" --timeout 1800 -E "$exclude" \
  ${VANTREL_VALGRIND_FILTER:+-R "$VANTREL_VALGRIND_FILTER"} || status=1

demo="$build/demo/vantrel-demo"
if [ -x "$demo" ]; then
  echo "== vantrel-demo under valgrind"
  bash scripts/with-x.sh bash "$root/scripts/valgrind-demo.sh" "$demo" \
    "$logs" "${vg[@]}" || status=1
else
  echo "== vantrel-demo not built: its run is skipped"
fi

# The verdict, from the logs of every process valgrind watched.
bad=()
for log in "$logs"/*.log; do
  [ -f "$log" ] || continue
  if grep -qE 'ERROR SUMMARY: [1-9]' "$log"; then bad+=("$log"); fi
done
total=$(find "$logs" -name '*.log' | wc -l)
echo "valgrind: $total processes checked, ${#bad[@]} with errors"
for log in "${bad[@]}"; do
  echo "--- $log"
  grep -m1 -E '^==[0-9]+== Command:' "$log" || true
  grep -E '^==[0-9]+== (Invalid|Conditional|Use of|Mismatched|Syscall param|Source and|[0-9,]+ bytes in [0-9,]+ blocks are definitely)' "$log" | sort | uniq -c | head -20
  status=1
done
exit "$status"
