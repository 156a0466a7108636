#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UBSan) and runs each
# for a bounded time, then decides for every crash whether it is ours.
#
#   VANTREL_FUZZ_SECONDS   seconds of fuzzing per target (default 25: CI's
#                          short run; see the README for a long one)
#   VANTREL_FUZZ_TARGETS   targets to run (default: every fuzz/fuzz_*.cxx)
#   VANTREL_FUZZ_PARALLEL  targets fuzzed at once (default 2; a target run
#                          with -fork=1 is two processes, one of them idle)
#   VANTREL_BUILD_DIR      build folder (default: build-fuzz)
#
# Each target starts from its seeds in fuzz/corpus/TARGET and the corpus it
# grew in earlier runs (BUILD/fuzz-work/TARGET/corpus), with the libFuzzer
# options of fuzz/TARGET.options (max_len, dict, a time and memory budget
# per input). Leak detection is on for every target; fuzz/lsan.supp names
# the third-party libraries whose own leaks are set aside.
#
# librsvg 2.54 aborts the whole process on a few malformed documents (a Rust
# panic or assertion wholly inside librsvg, e.g. feTile over an empty filter
# region), which nothing in C++ can catch. So the targets that parse
# documents run with -fork=1 -ignore_crashes=1 (their .options) and keep
# going; the others stop at their first crash. Afterwards each crash, leak,
# timeout and out-of-memory is run again on its own, under the target's
# options, and blamed on the innermost stack frame that is not sanitizer,
# fuzzer, C or C++ runtime. Every one of them is kept in
# BUILD/fuzz-work/kept/TARGET/ (never cleared by a later run), with the log
# of its replay beside it. The script fails when the frame is in our code
# (src/ or fuzz/, where the targets' checks stop), and for every crash or
# leak it cannot blame on a library outside ours: one whose replay shows no
# report (it did not happen again on its own) fails the run too. A timeout
# or out-of-memory whose replay shows nothing (in a -fork=1 job, the sum of
# the job's inputs; or a busy machine) is kept and listed, not failed.
#
# The inputs in fuzz/known-librsvg-aborts/ are run first through fuzz_image
# (fully rendered): each must still end inside librsvg, not in our code.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_check_deps
root=$VANTREL_ROOT

seconds="${VANTREL_FUZZ_SECONDS:-25}"
build="${VANTREL_BUILD_DIR:-build-fuzz}"
if [ -n "${VANTREL_FUZZ_TARGETS:-}" ]; then
  read -ra target_list <<<"$VANTREL_FUZZ_TARGETS"
else
  target_list=()
  for src in fuzz/fuzz_*.cxx; do target_list+=("$(basename "$src" .cxx)"); done
fi

CC=clang CXX=clang++ vantrel_configure "$build" -DVANTREL_BUILD_FUZZ=ON \
  -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_DEMO=OFF -DVANTREL_BUILD_BENCH=OFF \
  -DVANTREL_SANITIZE=OFF -DVANTREL_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
vantrel_build "$build" "${target_list[@]}"

vantrel_sanitizer_env
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1:allocator_may_return_null=1"
# glib 2.74 hands out small blocks (a GError...) from slabs of its own,
# where a forgotten one never shows as a leak: one malloc each instead.
export G_SLICE=always-malloc

# option_lines TARGET SECTION: the "key = value" lines of the [SECTION] of
# fuzz/TARGET.options as key=value (a dict named relative to fuzz/).
option_lines() {
  local file="$root/fuzz/$1.options"
  [ -f "$file" ] || return 0
  awk -v dir="$root/fuzz" -v want="[$2]" '
    /^\[/ { in_section = ($0 == want); next }
    in_section && /^[^#]*=/ {
      key = $0; sub(/[ \t]*=.*/, "", key)
      value = $0; sub(/^[^=]*=[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
      if (key == "dict") value = dir "/" value
      print key "=" value
    }' "$file"
}

# options TARGET: the target's libFuzzer flags, one a line.
options() { option_lines "$1" libfuzzer | sed 's/^/-/'; }

# asan_options TARGET: ASAN_OPTIONS for the target: the common ones, then
# its own (the later wins).
asan_options() {
  local own
  own=$(option_lines "$1" asan | paste -sd: -)
  echo "$ASAN_OPTIONS${own:+:$own}"
}

# blame REPORT: prints "ours <frame>", "theirs <frame>" or "unknown" for the
# first stack trace in a sanitizer or libFuzzer report.
blame() {
  awk -v root="$root" '
    /^ *#[0-9]+ 0x/ {
      started = 1
      line = $0
      if (line ~ /compiler-rt|libclang_rt|\/sanitizer_common\/|\/asan\/|\/ubsan\/|\/lsan\/|\/fuzzer\/Fuzzer|fuzzer::|__sanitizer|__asan|__ubsan|__lsan|__interceptor|___interceptor/) next
      if (line ~ /libc\.so|libc-|libstdc\+\+|libgcc_s|libm\.so|ld-linux/) next
      if (line ~ / (nptl|signal|stdlib|sysdeps|string|libio|malloc|csu)\//) next
      if (line ~ / in (raise|abort|__pthread_kill[a-z_]*|__restore_rt|operator new(\[\])?|operator delete(\[\])?|malloc|calloc|realloc|free)[ (]/) next
      if (index(line, root "/src/") || index(line, root "/fuzz/")) print "ours " line
      else print "theirs " line
      found = 1
      exit
    }
    started && !/^ *#[0-9]+ / { exit }
    END { if (!found) print "unknown" }
  ' "$1"
}

# replay TARGET INPUT LOG: runs one input on its own, under the target's
# options (its time and memory budget), the report into LOG.
replay() {
  local target=$1 input=$2 log=$3
  local opts=()
  mapfile -t opts < <(options "$target" | grep -E '^-(timeout|rss_limit_mb|malloc_limit_mb)=')
  ASAN_OPTIONS=$(asan_options "$target") \
    timeout 120 "$build/fuzz/$target" -timeout=25 -rss_limit_mb=4096 \
    "${opts[@]}" "$input" >"$log" 2>&1 || true
}

status=0
work="$build/fuzz-work"
mkdir -p "$work"

case " ${target_list[*]} " in
  *" fuzz_image "*)
    echo "== known librsvg aborts (fuzz/known-librsvg-aborts/)"
    for input in fuzz/known-librsvg-aborts/*; do
      case "$input" in *.txt|*.md) continue ;; esac
      # fuzz_image's first byte chooses the mode: 3, every render (and
      # so whatever the environment chooses).
      name=$(basename "$input")
      { printf 3; cat "$input"; } >"$work/known-$name"
      VANTREL_FUZZ_IMAGE_MODE=full \
        replay fuzz_image "$work/known-$name" "$work/known-$name.log"
      verdict=$(blame "$work/known-$name.log")
      echo "$name: $verdict"
      case "$verdict" in ours*|unknown) status=1 ;; esac
    done
    ;;
esac

# fuzz_one TARGET: fuzzes one target for the time asked; libFuzzer's output
# into BUILD/fuzz-work/TARGET/fuzz.log.
fuzz_one() {
  local target=$1 dir="$work/$1"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  rm -f "$dir"/artifacts/*
  local seeds=() opts=()
  [ -d "$root/fuzz/corpus/$target" ] && seeds=("$root/fuzz/corpus/$target")
  mapfile -t opts < <(options "$target")
  (
    cd "$dir"
    ASAN_OPTIONS=$(asan_options "$target") \
      "$root/$build/fuzz/$target" corpus "${seeds[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      "${opts[@]}" -artifact_prefix=artifacts/ \
      -print_final_stats=1 >fuzz.log 2>&1
  ) || true
}

# The targets, a few at a time.
parallel="${VANTREL_FUZZ_PARALLEL:-2}"
echo "== fuzzing ${#target_list[@]} targets, ${seconds}s each, $parallel at once"
running=0
for target in "${target_list[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

kept="$work/kept"
summary=()
for target in "${target_list[@]}"; do
  echo "== $target: ${seconds}s"
  dir="$work/$target"
  # libFuzzer's last status line: executions, coverage (edges of our
  # instrumented code), features, corpus, crashes found and ignored.
  last=$(grep -E '^#[0-9]+[:[:space:]].*cov:' "$dir/fuzz.log" | tail -n 1 || true)
  if [ -n "$last" ]; then echo "$last"; else tail -n 5 "$dir/fuzz.log"; fi
  runs=$(sed -nE 's/^#([0-9]+)[^0-9].*/\1/p' <<<"$last")
  rate=$(sed -nE 's/.*exec\/s:? ([0-9]+).*/\1/p' <<<"$last")
  summary+=("$(printf '%-18s %12s runs, %s/s' "$target" "${runs:-?}" \
    "${rate:-?}")")
  # A target that did not fuzz at all (it did not start, or its first
  # input failed in a way libFuzzer reports without an artifact).
  if [ -z "$last" ] && ! compgen -G "$dir/artifacts/*" >/dev/null; then
    echo "$target: no status line and no artifact: the target did not run"
    status=1
  fi

  shopt -s nullglob
  for input in "$dir"/artifacts/crash-* "$dir"/artifacts/leak-* \
               "$dir"/artifacts/timeout-* "$dir"/artifacts/oom-* \
               "$dir"/artifacts/slow-unit-*; do
    name=$(basename "$input")
    mkdir -p "$kept/$target"
    cp "$input" "$kept/$target/$name"
    log="$kept/$target/$name.log"
    replay "$target" "$input" "$log"
    verdict=$(blame "$log")
    # What happened: a Rust panic, a sanitizer's or libFuzzer's report, or
    # a UBSan finding.
    kind=$(grep -m1 -oE "panicked at .*" "$log" ||
           grep -m1 -oE 'ERROR: [A-Za-z]+: [a-z-]+[^(]*' "$log" ||
           grep -m1 -oE '[^ ]+: runtime error: .*' "$log" ||
           echo "no report on replay")
    echo "$name: $kind (kept: $kept/$target/$name)"
    echo "    $verdict"
    case "$verdict" in
      ours*) status=1 ;;
      unknown)
        # Nobody to blame: a crash or leak fails the run whether or not
        # its replay reported anything; a timeout or out-of-memory only
        # when it happened again on its own.
        case "$name" in
          crash-*|leak-*) status=1 ;;
          *) if grep -q 'ERROR:' "$log"; then status=1; fi ;;
        esac ;;
    esac
  done
  shopt -u nullglob
done

echo "== executions"
printf '%s\n' "${summary[@]}"
if [ "$status" -ne 0 ]; then
  echo "fuzz: a crash in our code, or one nobody can be blamed for (inputs" \
    "and logs in $kept)"
else
  echo "fuzz: no crash in our code"
fi
exit "$status"
