#!/usr/bin/env bash
# run-on-desktop.sh NAME TEST.exe: runs a GoogleTest program of windows in
# wine's virtual desktop NAME on an Xvfb screen of its own (its windows need
# a display; the default desktop of the other wine tests has none). The
# desktop keeps no output or exit code of its program, so the program writes
# its results to an XML file, which this script prints and checks.
set -euo pipefail
NAME=$1
EXE=$2
RESULT=$(mktemp --suffix=.xml)
trap 'rm -f "$RESULT"' EXIT
WINDOWS_RESULT=$(/usr/lib/wine/wine64 winepath -w "$RESULT" 2>/dev/null)
xvfb-run -a /usr/lib/wine/wine64 explorer "/desktop=$NAME,1024x768" "$EXE" --gtest_output="xml:$WINDOWS_RESULT" \
  >/dev/null 2>&1 || true
if ! grep -q '<testsuites' "$RESULT"; then
  echo "$EXE wrote no results"
  exit 1
fi
grep -E '<testcase|<failure' "$RESULT" | sed -e 's/^ *//' | cut -c1-300
grep -q '<testsuites[^>]* failures="0"' "$RESULT" && grep -q '<testsuites[^>]* errors="0"' "$RESULT"
