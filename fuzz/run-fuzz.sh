#!/usr/bin/env bash
# Runs a fuzz target in one of three ways:
#   run-fuzz.sh replay TARGET DIR                          every input in DIR once
#   run-fuzz.sh short  TARGET SEEDS DICT MAXLEN RUNS       RUNS inputs from the seeds, fixed random seed
#   run-fuzz.sh long   TARGET SEEDS DICT MAXLEN SECONDS CORPUS   a timed run that keeps its corpus
# A crash, a timeout, a leak or an allocation over the limit fails the run; the
# input that caused it is kept and its path printed.
set -euo pipefail

mode=$1
target=$2
name=$(basename "$target")
# Bounds of one input: 10 s, 2 GiB of memory, no single allocation over 256 MiB.
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256)

case "$mode" in
  replay)
    dir=$3
    shopt -s nullglob
    inputs=("$dir"/*)
    echo "$name: replaying ${#inputs[@]} regression inputs from $dir"
    # A target without regression inputs would pass whatever it does.
    if [ ${#inputs[@]} -eq 0 ]; then
      echo "$name: no regression inputs in $dir" >&2
      exit 1
    fi
    exec "$target" "${limits[@]}" "${inputs[@]}"
    ;;
  short | long)
    seeds=$3 dict=$4 maxlen=$5 amount=$6
    if [ "$mode" = short ]; then
      work=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
      corpus=$work/corpus
      bound=(-runs="$amount" -seed=1)
      echo "$name: $amount runs from $(ls "$seeds" | wc -l) seeds in $seeds, dictionary $dict, inputs up to $maxlen bytes"
    else
      corpus=$7
      work=$(dirname "$corpus")/artifacts-$name
      bound=(-max_total_time="$amount")
      echo "$name: $amount s from $corpus and $seeds, dictionary $dict, inputs up to $maxlen bytes"
    fi
    mkdir -p "$corpus" "$work"
    status=0
    "$target" "${limits[@]}" "${bound[@]}" -max_len="$maxlen" -dict="$dict" -print_final_stats=1 \
      -artifact_prefix="$work/" "$corpus" "$seeds" || status=$?
    if [ $status -ne 0 ]; then
      echo "$name: FAILED; the input is kept in $work" >&2
      ls -l "$work" >&2
      exit $status
    fi
    [ "$mode" = short ] && rm -rf "$work"
    exit 0
    ;;
  *)
    echo "usage: run-fuzz.sh replay|short|long ..." >&2
    exit 2
    ;;
esac
