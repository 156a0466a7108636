#!/usr/bin/env bash
# Checks the source tree without building it: every C++ file formatted as
# .clang-format says (clang-format --dry-run -Werror), and every script
# (scripts/*.sh, .ci/run, tests/*.sh) clean under shellcheck. Reports all
# that it finds and fails if either check does.
#   lint.sh [TREE]   check TREE instead of this source tree
# The formatting is that of clang-format 14 (Debian 12's): other versions
# format some files differently, so another version is refused.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
vantrel_check_deps
[ $# -eq 0 ] || cd "$1"

format=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null &&
     "$candidate" --version | grep -q 'version 14\.'; then
    format=$candidate
    break
  fi
done
if [ -z "$format" ]; then
  echo "lint: needs clang-format 14 (Debian 12's clang-format-14)" >&2
  exit 1
fi

# The tree's files: those git knows of when the tree is a git checkout of
# its own (so that no build folder is searched), otherwise every file
# outside build folders.
tree_files() {
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files --cached --others --exclude-standard -- "$@"
  else
    local patterns=() p
    for p in "$@"; do patterns+=(-o -path "./$p"); done
    find . \( -path './build*' -o -path ./.git \) -prune -o \
      \( "${patterns[@]:1}" \) -type f -print | sed 's|^\./||'
  fi
}

status=0

mapfile -t sources < <(tree_files '*.cxx' '*.H' '*.h' '*.cpp' '*.hpp' '*.cc')
echo "== clang-format: ${#sources[@]} C++ files"
unformatted=()
for f in "${sources[@]}"; do
  [ -f "$f" ] || continue
  "$format" --dry-run -Werror "$f" 2>/dev/null || unformatted+=("$f")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted (clang-format -i FILE fixes it):" >&2
  for f in "${unformatted[@]}"; do
    echo "  $f: $("$format" --dry-run "$f" 2>&1 | grep -c 'warning:') places" >&2
  done
  status=1
fi

mapfile -t scripts < <(tree_files 'scripts/*.sh' '.ci/run' 'tests/*.sh')
echo "== shellcheck: ${#scripts[@]} scripts"
[ ${#scripts[@]} -eq 0 ] || shellcheck "${scripts[@]}" || status=1

[ "$status" -eq 0 ] && echo "lint: clean"
exit "$status"
