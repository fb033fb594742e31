#!/usr/bin/env bash
# usage: check_headers.sh INSTALLED_INCLUDE_DIR
# Fails when an installed header declares a data member of a standard thread,
# mutex or condition-variable type: such a member puts the standard library's
# layout into every program's copy of the class, and belongs behind the
# class's implementation pointer.
#
# The members listed below still wait to move there. Any other one fails; a
# listed one no longer declared is reported, to be taken off the list.
set -euo pipefail
export LC_ALL=C
include_dir=$1

pending=$(
  cat <<'EOF'
execution.h: std::condition_variable end_cv_
execution.h: std::condition_variable stopped_
execution.h: std::mutex end_mutex_
execution.h: std::mutex gate_
execution.h: std::mutex mutex_
execution.h: std::thread thread_
lock_object.h: std::recursive_mutex mutex_
EOF
)

types='thread|jthread|mutex|recursive_mutex|timed_mutex|recursive_timed_mutex|shared_mutex|shared_timed_mutex|condition_variable|condition_variable_any'
member="^[[:space:]]*(mutable[[:space:]]+)?std::($types)[[:space:]]+([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*(\\{[^}]*\\})?[[:space:]]*;.*$"

headers=$(cd "$include_dir" && find . -name '*.h' | sort)
if [ -z "$headers" ]; then
  echo "no headers under $include_dir" >&2
  exit 1
fi
found=$(
  cd "$include_dir"
  for header in $headers; do
    grep -E "$member" "$header" | sed -E "s/$member/${header#./}: std::\\2 \\3/" || true
  done | sort
)

new=$(comm -13 <(echo "$pending") <(echo "$found"))
moved=$(comm -23 <(echo "$pending") <(echo "$found"))
if [ -n "$moved" ]; then
  echo "listed, but no longer declared; take them off the list in $0:"
  sed 's/^/  /' <<<"$moved"
fi
if [ -n "$new" ]; then
  echo "installed headers hold thread or lock members (move them behind the class's" \
    "implementation pointer):" >&2
  sed 's/^/  /' <<<"$new" >&2
  exit 1
fi
echo "installed headers: no thread or lock members besides the listed ones"
