#!/usr/bin/env bash
# usage: abi_check_test.sh SOURCE_DIR
# Runs scripts/abi-check on a scratch copy of the tree (removed on exit) and
# proves what it tells apart: a change the installed headers do not show
# leaves the report empty; a changed public signature fails the check and
# cannot be recorded under the same SONAME; a raised SOVERSION passes only
# once the baseline is rewritten for it.
set -euo pipefail
source_dir=$1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-abi.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/src
mkdir -p "$tree"
tar -C "$source_dir" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$tree" -xf -

check() {
  TARNWICK_BUILD_ROOT=$scratch/build TARNWICK_JOBS=${TARNWICK_JOBS:-4} \
    "$tree/scripts/abi-check" "$@" >"$scratch/out" 2>&1
}
fail() {
  echo "FAILED: $1" >&2
  cat "$scratch/out" >&2
  exit 1
}
expect_pass() {
  local step=$1 pattern=$2
  shift 2
  check "$@" || fail "$step: abi-check $* failed"
  grep -q -- "$pattern" "$scratch/out" || fail "$step: no \"$pattern\" in the output"
  echo "ok: $step"
}
expect_fail() {
  local step=$1 pattern=$2
  shift 2
  if check "$@"; then fail "$step: abi-check $* passed"; fi
  grep -q -- "$pattern" "$scratch/out" || fail "$step: no \"$pattern\" in the output"
  echo "ok: $step"
}
# edit FILE PERL_EXPR: applies the expression in place and fails when it
# changed nothing, so that a renamed anchor cannot turn a case into a no-op.
edit() {
  local file=$tree/$1
  cp "$file" "$scratch/before"
  perl -0pi -e "$2" "$file"
  if cmp -s "$file" "$scratch/before"; then
    echo "FAILED: the edit of $1 did not apply; update this test" >&2
    exit 1
  fi
}

# A baseline of the unchanged scratch tree (the committed one may lag behind
# work merged since it was made).
rm -f "$tree/abi/libtarnwick.abi"
expect_pass "baseline" "baseline written" --update

# Private changes: a data member of an internal class that exported classes
# hold only by pointer (the event of the queue and of the workers), one of an
# exported class's implementation object (the log's), and the body of an
# exported function.
edit src/platform/event.h 's/(\nclass Event \{.*?\n)(\};)/$1    int abi_probe_ = 0;\n$2/s'
edit src/log/log.cpp 's/(\nstruct TARNWICK_HIDDEN Log::Impl : Log::Filter \{.*?\n)(\};)/$1    int abi_probe = 0;\n$2/s'
edit src/platform/com_error.cpp 's/char buffer\[64\];/char buffer[96];/'
# The same for the client's implementation and a worker's state.
edit src/client/mfp_soap_client_impl.h 's/(\n    std::atomic<bool> warned_unreceived_\{false\};\n)/$1    int abi_probe_ = 0;\n/'
edit src/execution/soap_worker.h 's/(\n    bool ended_ GUARDED_BY\(end_mutex_\) = false;\n)/$1    int abi_probe_ = 0;\n/'
expect_pass "private change leaves the ABI unchanged" "unchanged"

# A public signature: the parameter type of an exported function.
edit include/tarnwick/com_error.h 's/message_for\(std::uint32_t code\)/message_for(std::uint64_t code)/'
edit src/platform/com_error.cpp 's/message_for\(std::uint32_t code\)/message_for(std::uint64_t code)/'
expect_fail "changed public signature fails" "message_for"
expect_fail "the change is not recorded under the same SONAME" "raise the SOVERSION" --update

# The same change with the SOVERSION raised: an intended break, accepted only
# with the baseline rewritten for the new SONAME.
edit CMakeLists.txt 's/(project\(tarnwick VERSION )(\d+)\.\d+\.\d+/$1 . ($2 + 1) . ".0.0"/e'
expect_fail "raised SOVERSION without a new baseline fails" "SONAME changed"
expect_pass "new baseline for the raised SOVERSION" "baseline updated" --update
expect_pass "raised SOVERSION with its baseline passes" "unchanged"
