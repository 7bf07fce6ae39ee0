#!/usr/bin/env bash
# The win32 families under Wine: atomic replace, a mutex held by one process and waited for by
# another, an event set by one process and seen by another, a section a second create finds.
set -uo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Wine shows the Linux root as drive Z:.
folder="Z:${work//\//\\}"
output=$("$source/tools/wine-run" --timeout 240 "$build/tests/wine/zavo_platform_smoke.exe" all "$folder")
status=$?
echo "$output"
for line in replace=ok files=ok event=ok mutex=ok section=ok process=ok smoke=ok; do
  grep -qx "$line" <<<"$output" || { echo "missing: $line"; exit 1; }
done
exit "$status"
