#!/usr/bin/env bash
# check-metainfo.sh FILE VERSION: FILE passes appstreamcli validate (warnings
# fail it too), and its newest release is VERSION, the version of the build.
set -euo pipefail
file=$1 version=$2
appstreamcli validate --no-net --explain "$file"
newest=$(grep -o '<release version="[^"]*"' "$file" | head -n 1 | cut -d'"' -f2)
if [ "$newest" != "$version" ]; then
  echo "newest release in $file is '$newest', the build is $version" >&2
  exit 1
fi
