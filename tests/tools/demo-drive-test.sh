#!/usr/bin/env bash
# The run command's demo drive, with an HXCSDFE.CFG of version 1 and of
# version 2: the image builds, and every slot of its SELECTOR.ADF and
# HXCSDFE.CFG names an .adf file of the volume by its real first cluster and
# size, as flopdex-cli reads them back; HXCSDFE.CFG slots carry the type the
# firmware reads ("ADF" at name bytes 8-10 in version 1, "adf" in version 2).
# Usage: demo-drive-test.sh SOURCE_DIR FLOPDEX_CLI
set -euo pipefail
source_dir=$1
cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 LANG=C.UTF-8

fail=0
for version in 1 2; do
image=$(FLOPDEX_DEMO_DIR="$work/demo" FLOPDEX_DEMO_HXC_VERSION=$version "$source_dir/scripts/demo-drive" build)
"$cli" scan "$image" 2>/dev/null >"$work/scan.tsv"
mcopy -n -i "$image" ::SELECTOR.ADF "$work/SELECTOR.ADF"
mcopy -n -i "$image" ::HXCSDFE.CFG "$work/HXCSDFE.CFG"
"$cli" slots "$work/SELECTOR.ADF" >"$work/selector.tsv"
"$cli" slots "$work/HXCSDFE.CFG" >"$work/hxc.tsv"

# "name<TAB>cluster" of every .adf file on the volume.
cut -f2,4 "$work/scan.tsv" | sort >"$work/files"
[ -s "$work/files" ] || { echo "the demo volume lists no .adf file" >&2; exit 1; }

# Every slot's disks as "where<TAB>name<TAB>size<TAB>cluster". A version 1
# HXCSDFE.CFG names a disk by its 8.3 name and keeps the first 17 bytes of the
# name as its description: there the description matches a file name's start.
# Version 2 keeps the name (52 bytes) and the type.
{
  tail -n +2 "$work/selector.tsv" | awk -F'\t' -v OFS='\t' '{ print "SELECTOR.ADF", $2, $3, $4 }'
  tail -n +2 "$work/hxc.tsv" | awk -F'\t' -v OFS='\t' -v v=$version '{
    if (v == 1) {
      if (substr($2, 9, 3) != "ADF") print "bad type", $2, 0, 0
      print "HXCSDFE.CFG A", $7, $3, $9
      if ($4 != "") { if (substr($4, 9, 3) != "ADF") print "bad type", $4, 0, 0; print "HXCSDFE.CFG B", $8, $5, $6 }
    } else {
      if ($7 != "adf") print "bad type", $7, 0, 0
      print "HXCSDFE.CFG A", $2, $3, $9
      if ($4 != "") print "HXCSDFE.CFG B", $4, $5, $6
    }
  }'
} >"$work/disks"

while IFS= read -r line; do
  where=${line%%$'\t'*}
  rest=${line#*$'\t'}
  name=${rest%%$'\t'*}
  rest=${rest#*$'\t'}
  size=${rest%%$'\t'*}
  cluster=${rest#*$'\t'}
  if ! awk -F'\t' -v n="$name" -v c="$cluster" -v prefix="${where%% *}" '
         ($2 == c) && ($1 == n || (prefix == "HXCSDFE.CFG" && length(n) == 17 && index($1, n) == 1)) { found = 1 }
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
"$cli" export "$image" 2>/dev/null | grep -q '^# .*firmware' &&
  { echo "version $version: export finds slots the firmware refuses" >&2; fail=1; }
done

exit $fail
