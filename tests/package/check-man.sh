#!/usr/bin/env bash
# check-man.sh VERSION PAGE...: each manual page formats without a warning
# from man/groff and names VERSION in its title line.
set -euo pipefail
version=$1
shift
status=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    status=1
  fi
  if ! head -n 1 "$page" | grep -q "\"Flopdex $version\""; then
    echo "$page: title line does not name Flopdex $version" >&2
    status=1
  fi
done
exit $status
