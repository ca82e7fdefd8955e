#!/usr/bin/env bash
# flopdex-cli.exe scan \\.\X: and scan Y:\stick512.img under wine must print
# the same bytes as the Linux flopdex-cli's scan of the image (when one is
# given), and as each other.
set -euo pipefail
EXE=$1
FIXTURES=$2
LINUX_CLI=${3:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/lib/wine/wine64 "$EXE" scan '\\.\X:' >"$out/raw.txt" 2>"$out/raw.err" || { cat "$out/raw.err"; exit 1; }
/usr/lib/wine/wine64 "$EXE" scan 'Y:\stick512.img' >"$out/file.txt" 2>"$out/file.err" || { cat "$out/file.err"; exit 1; }
/usr/lib/wine/wine64 "$EXE" scan --json '\\.\W:' >"$out/json.txt" 2>/dev/null
cmp "$out/raw.txt" "$out/file.txt"
grep -q 'Über Spiel.adf' "$out/raw.txt"
if [ -n "$LINUX_CLI" ]; then
  "$LINUX_CLI" scan "$FIXTURES/stick512.img" >"$out/linux.txt" 2>/dev/null
  cmp "$out/raw.txt" "$out/linux.txt"
  # The JSON names its source, so only the files are compared.
  "$LINUX_CLI" scan --json "$FIXTURES/stick4096.img" 2>/dev/null | sed 1d >"$out/linux.json"
  sed 1d "$out/json.txt" | cmp - "$out/linux.json"
fi
echo "flopdex-cli.exe scan: $(wc -l <"$out/raw.txt") rows, byte-identical"
