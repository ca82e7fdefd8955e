#!/usr/bin/env bash
# The run command's demo drive: the image builds, and every slot of its
# SELECTOR.ADF and HXCSDFE.CFG names an .adf file of the volume by its real
# first cluster and size, as flopdex-cli reads them back.
# Usage: demo-drive-test.sh SOURCE_DIR FLOPDEX_CLI
set -euo pipefail
source_dir=$1
cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 LANG=C.UTF-8

image=$(FLOPDEX_DEMO_DIR="$work/demo" "$source_dir/scripts/demo-drive" build)
"$cli" scan "$image" 2>/dev/null >"$work/scan.tsv"
mcopy -n -i "$image" ::SELECTOR.ADF "$work/SELECTOR.ADF"
mcopy -n -i "$image" ::HXCSDFE.CFG "$work/HXCSDFE.CFG"
"$cli" slots "$work/SELECTOR.ADF" >"$work/selector.tsv"
"$cli" slots "$work/HXCSDFE.CFG" >"$work/hxc.tsv"

# "name<TAB>cluster" of every .adf file on the volume.
cut -f2,4 "$work/scan.tsv" | sort >"$work/files"
[ -s "$work/files" ] || { echo "the demo volume lists no .adf file" >&2; exit 1; }

# Every slot's disks as "where<TAB>name<TAB>size<TAB>cluster". HXCSDFE.CFG keeps
# the first 12 bytes of a name, so there a name matches a file name's start.
{
  tail -n +2 "$work/selector.tsv" | awk -F'\t' -v OFS='\t' '{ print "SELECTOR.ADF", $2, $3, $4 }'
  tail -n +2 "$work/hxc.tsv" | awk -F'\t' -v OFS='\t' '{
    print "HXCSDFE.CFG A", $2, $3, $9
    if ($4 != "") print "HXCSDFE.CFG B", $4, $5, $6
  }'
} >"$work/disks"

fail=0
while IFS= read -r line; do
  where=${line%%$'\t'*}
  rest=${line#*$'\t'}
  name=${rest%%$'\t'*}
  rest=${rest#*$'\t'}
  size=${rest%%$'\t'*}
  cluster=${rest#*$'\t'}
  if ! awk -F'\t' -v n="$name" -v c="$cluster" -v prefix="${where%% *}" '
         ($2 == c) && ($1 == n || (prefix == "HXCSDFE.CFG" && length(n) == 12 && index($1, n) == 1)) { found = 1 }
         END { exit !found }' "$work/files"; then
    echo "$where: $name at cluster $cluster is not a file of the volume" >&2
    fail=1
  fi
  [ "$size" = 901120 ] || { echo "$where: $name has size $size" >&2; fail=1; }
done <"$work/disks"

for kind in selector hxc; do
  rows=$(($(wc -l <"$work/$kind.tsv") - 1))
  header=$(head -1 "$work/$kind.tsv")
  [ "$rows" -gt 0 ] || { echo "$kind: no slot" >&2; fail=1; }
  [[ "$header" =~ ^slots=$((rows + 1))\ last=[0-9]+\ usage=[0-9]+$ ]] ||
    { echo "$kind: the header does not count its $rows rows: $header" >&2; fail=1; }
done

exit $fail
