#!/usr/bin/env bash
# usage: analysis_test.sh CLANGXX INCLUDE_DIR SRC_DIR CXX
# Proves that the lock annotations reach clang: the lawful uses of cases.cpp
# compile under -Wthread-safety -Werror, and each misuse is rejected with the
# analysis' own complaint. The lawful uses also build with the project's
# compiler CXX, where the macros are empty, and run.
set -euo pipefail
clangxx=$1
include_dir=$2
src_dir=$3
cxx=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

compile() {
  "$clangxx" -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Wthread-safety -Werror \
    -I "$include_dir" -I "$src_dir" "$@" "$here/cases.cpp" 2>&1
}

out=$(compile) || {
  echo "FAILED: the lawful uses were rejected:"
  echo "$out"
  exit 1
}
echo "ok: lawful uses compile"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$cxx" -std=c++17 -Wall -Wextra -Wpedantic -Werror -pthread -I "$include_dir" -I "$src_dir" \
  "$here/cases.cpp" -o "$scratch/cases"
"$scratch/cases" || {
  echo "FAILED: the lawful uses built with $cxx did not run to success"
  exit 1
}
echo "ok: lawful uses build with $cxx and run"

failed=0
while read -r case expected; do
  if out=$(compile "-DCASE_$case"); then
    echo "FAILED: $case compiled"
    failed=1
  elif ! grep -q -- "$expected" <<<"$out"; then
    echo "FAILED: $case was rejected without \"$expected\":"
    echo "$out"
    failed=1
  else
    echo "ok: $case rejected"
  fi
done <<'CASES'
UNGUARDED_READ reading variable 'value_' requires holding mutex 'lock_'
UNGUARDED_WRITE writing variable 'value_' requires holding mutex 'lock_'
REQUIRES_WITHOUT_LOCK calling function 'peek' requires holding mutex 'lock_'
LOCK_NOT_RELEASED mutex 'lock_' is still held at the end of function
EXCLUDED_LOCK_HELD cannot call function 'next_unlocked_only' while mutex 'lock_' is held
MUTEX_UNGUARDED_READ reading variable 'set_' requires holding mutex 'mutex_'
MUTEX_PREDICATE_UNMARKED reading variable 'set_' requires holding mutex 'mutex_'
CASES
exit "$failed"
