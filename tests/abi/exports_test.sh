#!/usr/bin/env bash
# usage: exports_test.sh LIBRARY VERSION_NODE
# Fails when the library exports a symbol outside the tarnwick namespace (the
# standard library's template instances included) or one not bound to
# VERSION_NODE.
set -euo pipefail
library=$1
node=$2

symbols=$(nm -D --defined-only "$library" | awk '{print $3}')
if [ -z "$symbols" ]; then
  echo "no exported symbols in $library" >&2
  exit 1
fi

# The first name of the mangled entity must be tarnwick (8tarnwick): for
# functions and variables, type information, vtables, thunks, static locals
# and their guards. A std template over a tarnwick type starts with St.
tarnwick='^_Z(N[KRO]*|TI|TS|TV|T[hv][^_]*_N[KRO]*|Z|ZN[KRO]*|GVZ|GVZN[KRO]*)?N?8tarnwick'
failed=0
while read -r symbol; do
  name=${symbol%%@*}
  if [ "$name" = "$node" ]; then continue; fi
  if ! [[ "$name" =~ $tarnwick ]]; then
    echo "exported outside tarnwick: $symbol ($(echo "$name" | c++filt))"
    failed=1
  elif [ "$symbol" = "$name" ] || [ "${symbol#*@@}" != "$node" ]; then
    echo "not bound to $node: $symbol"
    failed=1
  fi
done <<<"$symbols"
# Implementation objects nested in exported classes stay inside the library.
if impl=$(nm -DC --defined-only "$library" | grep -E '::(Impl|State)\b'); then
  echo "implementation objects exported:"
  echo "$impl"
  failed=1
fi
if ! grep -qx "$node" <<<"$symbols"; then
  echo "version node $node missing"
  failed=1
fi
exit "$failed"
