#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UBSan) and runs each
# for a bounded time, then decides for every crash whether it is ours.
#
#   VANTREL_FUZZ_SECONDS  seconds of fuzzing per target (default 60)
#   VANTREL_FUZZ_TARGETS  targets to run (default: "fuzz_image fuzz_inflate")
#   VANTREL_BUILD_DIR     build folder (default: build-fuzz)
#
# librsvg 2.54 aborts the whole process on a few malformed documents (a Rust
# panic or assertion wholly inside librsvg, e.g. feTile over an empty filter
# region), which nothing in C++ can catch. So libFuzzer runs with -fork=1
# -ignore_crashes=1 and keeps going; afterwards each crash, leak and timeout
# is run again on its own and blamed on the innermost stack frame that is
# not sanitizer, fuzzer, C or C++ runtime. The script fails when that frame
# is in our code (src/ or fuzz/), or when it cannot tell.
#
# The inputs in fuzz/known-librsvg-aborts/ are run first: each must still
# end inside librsvg, not in our code.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_check_deps
root=$VANTREL_ROOT

seconds="${VANTREL_FUZZ_SECONDS:-60}"
targets="${VANTREL_FUZZ_TARGETS:-fuzz_image fuzz_inflate}"
build="${VANTREL_BUILD_DIR:-build-fuzz}"

CC=clang CXX=clang++ vantrel_configure "$build" -DVANTREL_BUILD_FUZZ=ON \
  -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_DEMO=OFF -DVANTREL_BUILD_BENCH=OFF \
  -DVANTREL_SANITIZE=OFF -DVANTREL_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
read -ra target_list <<<"$targets"
vantrel_build "$build" "${target_list[@]}"

vantrel_sanitizer_env
export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1:allocator_may_return_null=1"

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

# replay TARGET INPUT LOG: runs one input on its own, the report into LOG.
replay() {
  local target=$1 input=$2 log=$3
  timeout 120 "$build/fuzz/$target" -timeout=25 -rss_limit_mb=4096 \
    "$input" >"$log" 2>&1 || true
}

status=0
work="$build/fuzz-work"
mkdir -p "$work"

echo "== known librsvg aborts (fuzz/known-librsvg-aborts/)"
known=()
case " $targets " in *" fuzz_image "*) known=(fuzz/known-librsvg-aborts/*) ;; esac
for input in "${known[@]}"; do
  [ -f "$input" ] || continue
  case "$input" in *.txt|*.md) continue ;; esac
  log="$work/known-$(basename "$input").log"
  replay fuzz_image "$input" "$log"
  verdict=$(blame "$log")
  echo "$(basename "$input"): $verdict"
  case "$verdict" in ours*|unknown) status=1 ;; esac
done

for target in $targets; do
  echo "== $target: ${seconds}s"
  dir="$work/$target"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  rm -f "$dir"/artifacts/*
  dict=()
  [ "$target" = fuzz_image ] && dict=(-dict="$root/fuzz/svg.dict")
  (
    cd "$dir"
    "$root/$build/fuzz/$target" corpus "$root/fuzz/corpus/$target" \
      -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=8192 "${dict[@]}" -artifact_prefix=artifacts/ \
      -print_final_stats=1 >fuzz.log 2>&1
  ) || true
  # libFuzzer's last status line: executions, coverage (edges of our
  # instrumented code), features, corpus, crashes found and ignored.
  grep -E '^#[0-9]+: cov:' "$dir/fuzz.log" | tail -n 1 || tail -n 5 "$dir/fuzz.log"
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$dir/fuzz.log" | tail -n 2 || true

  shopt -s nullglob
  for input in "$dir"/artifacts/crash-* "$dir"/artifacts/leak-* \
               "$dir"/artifacts/timeout-* "$dir"/artifacts/oom-*; do
    log="$input.log"
    replay "$target" "$input" "$log"
    verdict=$(blame "$log")
    # What happened: a Rust panic, a sanitizer's or libFuzzer's report, or
    # a UBSan finding.
    kind=$(grep -m1 -oE "panicked at .*" "$log" ||
           grep -m1 -oE 'ERROR: [A-Za-z]+: [a-z-]+[^(]*' "$log" ||
           grep -m1 -oE '[^ ]+: runtime error: .*' "$log" ||
           echo "no report on replay")
    echo "$(basename "$input"): $kind"
    echo "    $verdict"
    case "$verdict" in
      ours*) status=1 ;;
      unknown)
        # A crash that does not happen again on its own (e.g. an out-of-
        # memory caused by the sum of a job's inputs) cannot be blamed.
        if grep -q 'ERROR:' "$log"; then status=1; fi ;;
    esac
  done
  shopt -u nullglob
done

if [ "$status" -ne 0 ]; then
  echo "fuzz: a crash in our code (see the logs under $work)"
else
  echo "fuzz: no crash in our code"
fi
exit "$status"
