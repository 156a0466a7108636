#!/usr/bin/env bash
# scripts/lint.sh on a small tree, as a git checkout and as a plain folder:
# clean, then with a badly formatted C++ file, then with a script that the
# script checker rejects. The verdicts must be the same either way.
#   lint_check.sh WORK_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$1
status=0

# The lint refuses other clang-format versions (Debian 13 has 19 only).
if ! { clang-format-14 --version || clang-format --version; } 2>/dev/null |
     grep -q 'version 14\.'; then
  echo "lint_check: skipped, no clang-format 14 here"
  exit 77
fi

# expect WANT TREE: runs the lint on TREE and compares its exit status.
expect() {
  local want=$1 tree=$2 got=0
  bash "$root/scripts/lint.sh" "$tree" >"$work/out" 2>&1 || got=$?
  if { [ "$want" = pass ] && [ "$got" -ne 0 ]; } ||
     { [ "$want" = fail ] && [ "$got" -eq 0 ]; }; then
    echo "FAIL: expected lint to $want on $tree ($3):" >&2
    cat "$work/out" >&2
    status=1
  fi
}

for kind in plain git; do
  tree="$work/$kind"
  rm -rf "$tree"
  mkdir -p "$tree/src" "$tree/scripts"
  cp "$root/.clang-format" "$tree/"
  printf 'int answer() { return 42; }\n' >"$tree/src/ok.cxx"
  printf '#!/usr/bin/env bash\necho "ok"\n' >"$tree/scripts/ok.sh"
  if [ "$kind" = git ]; then
    git -C "$tree" init -q
    git -C "$tree" add -A
  fi
  expect pass "$tree" "$kind, clean"
  printf 'int   badly ( ){return 1 ;}\n' >"$tree/src/bad.cxx"
  expect fail "$tree" "$kind, unformatted C++"
  rm "$tree/src/bad.cxx"
  # shellcheck disable=SC2016 # the script written must not expand it
  printf '#!/usr/bin/env bash\necho $1\n' >"$tree/scripts/bad.sh"
  expect fail "$tree" "$kind, unquoted variable"
  rm "$tree/scripts/bad.sh"
  expect pass "$tree" "$kind, clean again"
done
[ "$status" -eq 0 ] && echo "lint_check: ok"
exit "$status"
