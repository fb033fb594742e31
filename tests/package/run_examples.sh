#!/usr/bin/env bash
# Runs the example programs, built against the installed package, against a
# demonstration emulator on a free loopback port.
#   run_examples.sh EMULATOR EXAMPLES_BUILD_DIR OUTPUT_DIR
set -euo pipefail
emulator=$1 examples=$2 out=$3

# The emulator prints "listening on HOST:PORT" first and stops by itself.
exec {emu_out}< <(exec "$emulator" --port 0 --seconds 300)
emu_pid=$!
trap 'kill "$emu_pid" 2>/dev/null || true' EXIT
read -r -t 30 -u "$emu_out" line || { echo "the emulator did not start" >&2; exit 1; }
address=${line#listening on }
[ "$address" != "$line" ] || { echo "unexpected first line: $line" >&2; exit 1; }

expect() {  # expect TEXT COMMAND...: runs it (bounded) and checks its output
  local text=$1; shift
  local output
  output=$(timeout 60 "$@" 2>&1) || { echo "failed: $*"$'\n'"$output" >&2; exit 1; }
  grep -qF -- "$text" <<<"$output" || { echo "no \"$text\" from $*:"$'\n'"$output" >&2; exit 1; }
  echo "ok: $* -> $text"
}

expect "alice  Alice Example" "$examples/example_list_users" "$address"
expect "user_box 1 General" "$examples/example_poll_loop" "$address"
expect "timer ticks while waiting" "$examples/example_poll_loop" "$address"
mkdir -p "$out"
expect "saved $out/user_box_1_report_1.PDF" "$examples/example_download_progress" "$address" 1 report "$out"
[ -s "$out/user_box_1_report_1.PDF" ] || { echo "no downloaded file" >&2; exit 1; }
expect "user box 1 General" "$examples/example_sync_call" "$address"
expect "saved $out/user_box_1_report_2.PDF" "$examples/example_sync_call" "$address" 1 report 2 "$out"
[ -s "$out/user_box_1_report_2.PDF" ] || { echo "no file downloaded by the wait" >&2; exit 1; }
