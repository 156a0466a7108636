#!/usr/bin/env bash
# How much of the code that reads outside input the fuzz corpus reaches.
# Builds the libFuzzer targets with clang's source-based coverage
# (-fprofile-instr-generate -fcoverage-mapping, no sanitizers), runs every
# target once over its corpus, merges the profiles (llvm-profdata) and
# prints, per source file of untrusted input, the share of its lines run
# (llvm-cov), against a goal of 90 %. Lines no input can reach are named in
# fuzz/unreached.md, file by file; the lines a file leaves unrun are listed
# with --lines.
#
#   fuzz-coverage.sh [--lines]
#   VANTREL_FUZZ_CORPUS   where the corpus is (default: fuzz/corpus; a
#                         folder holding one folder per target)
#   VANTREL_FUZZ_TARGETS  targets to run (default: every fuzz/fuzz_*.cxx)
#   VANTREL_BUILD_DIR     build folder (default: build-fuzz-coverage)
#
# The files, and the targets that reach them, are listed below (files).
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_check_deps
root=$VANTREL_ROOT

show_lines=0
[ "${1:-}" = --lines ] && show_lines=1

build="${VANTREL_BUILD_DIR:-build-fuzz-coverage}"
corpus="$(vantrel_abs "${VANTREL_FUZZ_CORPUS:-fuzz/corpus}")"
if [ -n "${VANTREL_FUZZ_TARGETS:-}" ]; then
  read -ra target_list <<<"$VANTREL_FUZZ_TARGETS"
else
  target_list=()
  for src in fuzz/fuzz_*.cxx; do target_list+=("$(basename "$src" .cxx)"); done
fi

# The tools of the clang that builds (Debian 12: clang 14).
version=$(clang --version | sed -nE 's/.*clang version ([0-9]+)\..*/\1/p' | head -n 1)
profdata=llvm-profdata-$version
cov=llvm-cov-$version
command -v "$profdata" >/dev/null || profdata=llvm-profdata
command -v "$cov" >/dev/null || cov=llvm-cov

# The files of untrusted input: what each reads.
files=(
  src/theme/index_file.cxx     # index.theme (fuzz_theme)
  src/theme/environment.cxx    # settings.ini, XDG folder lists (fuzz_settings)
  src/theme/icon_name.cxx      # icon and theme names (fuzz_names)
  src/document/root.cxx        # a file's start, its root size (fuzz_root)
  src/document/inflate.cxx     # gzip and zlib (fuzz_inflate)
  src/theme/symbolic.cxx       # symbolic icons' stylesheets (fuzz_style)
  src/skin/markup.cxx          # a skin's markup and numbers (fuzz_skin)
  src/skin/nine_slice.cxx      # slices (fuzz_skin)
  src/document/raster_cache.cxx  # cache entry files (fuzz_raster_entry)
  src/isolation/messages.cxx   # requests and replies (fuzz_*_parse)
  src/isolation/channel.cxx    # packets (fuzz_client, fuzz_helper)
  src/isolation/helper/server.cxx  # the helper's loop (fuzz_helper)
)

CC=clang CXX=clang++ vantrel_configure "$build" -DVANTREL_BUILD_FUZZ=ON \
  -DVANTREL_FUZZ_COVERAGE=ON -DVANTREL_BUILD_TESTS=OFF \
  -DVANTREL_BUILD_DEMO=OFF -DVANTREL_BUILD_BENCH=OFF -DVANTREL_SANITIZE=OFF \
  -DVANTREL_WERROR=ON -DCMAKE_BUILD_TYPE=Debug
vantrel_build "$build" "${target_list[@]}"

profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
export G_SLICE=always-malloc
objects=()
for target in "${target_list[@]}"; do
  [ -d "$corpus/$target" ] || { echo "$target: no corpus"; continue; }
  # One pass over the corpus (-runs=0), each input once; a target's own
  # time and memory budget as it fuzzes.
  LLVM_PROFILE_FILE="$profiles/$target-%p.profraw" \
    "$build/fuzz/$target" -runs=0 -timeout=25 -rss_limit_mb=4096 \
    "$corpus/$target" >"$profiles/$target.log" 2>&1 ||
    { echo "$target: the corpus did not run cleanly (see $profiles/$target.log)"; exit 1; }
  echo "$target: $(find "$corpus/$target" -type f | wc -l) inputs," \
    "$(du -sk "$corpus/$target" | cut -f1) KiB"
  objects+=(-object "$build/fuzz/$target")
done
"$profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"

# The table: file, lines, lines run, share (llvm-cov's report: Lines and
# Missed Lines are its 8th and 9th columns). llvm-cov warns of "functions
# with mismatched data": each target's own LLVMFuzzerTestOneInput has one
# name and another body; none is in the files reported.
echo
printf '%-34s %6s %6s %7s\n' file lines run share
below=0
for file in "${files[@]}"; do
  line=$("$cov" report "${objects[@]:1}" -instr-profile "$profiles/all.profdata" \
    "$root/$file" 2>/dev/null | grep -E "^$root/$file|^TOTAL" | tail -n 1)
  total=$(awk '{print $8}' <<<"$line")
  missed=$(awk '{print $9}' <<<"$line")
  share=$(awk -v t="$total" -v m="$missed" \
    'BEGIN { if (t > 0) printf "%.1f", 100 * (t - m) / t; else print "-" }')
  mark=""
  if awk -v s="$share" 'BEGIN { exit !(s + 0 < 90) }'; then
    mark="  below 90 %: see fuzz/unreached.md"
    below=$((below + 1))
  fi
  printf '%-34s %6s %6s %6s%%%s\n' "$file" "$total" "$((total - missed))" \
    "$share" "$mark"
  if [ "$show_lines" = 1 ] && [ "$missed" -gt 0 ]; then
    # Lines with code that no input ran: llvm-cov's count column is 0.
    "$cov" show "${objects[@]:1}" -instr-profile "$profiles/all.profdata" \
      "$root/$file" -show-line-counts 2>/dev/null | grep -E '^ *[0-9]+\| *0\|' |
      sed 's/^/    /'
  fi
done
echo
echo "$below of ${#files[@]} files below 90 % of lines (their reasons: fuzz/unreached.md)"
