# shellcheck shell=bash
# What the scripts share; each sources it first. Sourcing makes the source
# tree (VANTREL_ROOT) the current directory.
#
# The dependencies are installed by one explicit step, scripts/install-deps.sh.
# scripts/test.sh and scripts/demo.sh (the README's quick start) run it
# themselves, so that they work on a fresh machine; every other script only
# checks that nothing is missing. VANTREL_DEPS_READY=1 says the step has
# run (.ci/run sets it once it has installed them).

VANTREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$VANTREL_ROOT" || exit 1

# vantrel_install_deps: installs what is missing (Debian/Ubuntu).
vantrel_install_deps() {
  [ "${VANTREL_DEPS_READY:-}" = 1 ] || bash scripts/install-deps.sh
}

# vantrel_check_deps: fails, naming what is missing, unless every package
# is installed.
vantrel_check_deps() {
  [ "${VANTREL_DEPS_READY:-}" = 1 ] || bash scripts/install-deps.sh --check
}

# vantrel_abs PATH: PATH made absolute (relative to the source tree).
vantrel_abs() {
  case "$1" in
    /*) echo "$1" ;;
    *) echo "$VANTREL_ROOT/$1" ;;
  esac
}

# vantrel_configure BUILD [CMAKE_ARGUMENT...]: configures the folder BUILD,
# with VANTREL_CMAKE_ARGS (split at spaces) after the arguments given.
vantrel_configure() {
  local build=$1
  shift
  local extra=()
  read -ra extra <<<"${VANTREL_CMAKE_ARGS:-}"
  cmake -S "$VANTREL_ROOT" -B "$build" "$@" "${extra[@]}" >/dev/null
}

# vantrel_build BUILD [TARGET...]: builds the targets (default: all) with
# as many jobs as there are processors (VANTREL_JOBS sets another number).
vantrel_build() {
  local build=$1
  shift
  local what=()
  [ $# -eq 0 ] || what=(--target "$@")
  cmake --build "$build" -j"${VANTREL_JOBS:-$(nproc)}" "${what[@]}"
}

# vantrel_sanitizer_env: the environment for programs built with
# AddressSanitizer and UndefinedBehaviorSanitizer: known leaks of the
# system libraries suppressed, a stack trace and a stop at the first
# undefined behaviour, symbolised stack traces.
vantrel_sanitizer_env() {
  export LSAN_OPTIONS="suppressions=$VANTREL_ROOT/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && command -v llvm-symbolizer >/dev/null; then
    ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
    export ASAN_SYMBOLIZER_PATH
  fi
}
