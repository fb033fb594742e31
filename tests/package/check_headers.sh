#!/usr/bin/env bash
# usage: check_headers.sh INSTALLED_INCLUDE_DIR
# Fails when an installed header declares a data member of a standard thread,
# mutex or condition-variable type: such a member puts the standard library's
# layout into every program's copy of the class, and belongs behind the
# class's implementation pointer.
#
# The exported re-entrant lock (LockObject) is the one class whose member is
# its whole purpose; any other such member fails.
set -euo pipefail
export LC_ALL=C
include_dir=$1

# The one allowed: the re-entrant lock class is the lock itself.
pending=$(
  cat <<'EOF'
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
  echo "listed, but no longer declared; take them off the list in $0:" >&2
  sed 's/^/  /' <<<"$moved" >&2
  exit 1
fi
if [ -n "$new" ]; then
  echo "installed headers hold thread or lock members (move them behind the class's" \
    "implementation pointer):" >&2
  sed 's/^/  /' <<<"$new" >&2
  exit 1
fi
echo "installed headers: no thread or lock members besides the re-entrant lock's"
