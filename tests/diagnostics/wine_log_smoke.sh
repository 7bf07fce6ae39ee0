#!/usr/bin/env bash
# The diagnostic log under Wine: a record written through the real Windows calls is read back,
# and a small log rotates.
set -uo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Wine shows the Linux root as drive Z:.
folder="Z:${work//\//\\}"
marker="m$$-$RANDOM"
output=$("$source/tools/wine-run" --timeout 240 \
  "$build/tests/diagnostics/zavo_diagnostics_smoke.exe" "$marker" "$folder")
status=$?
echo "$output"
for line in init=ok ring=ok start-record=ok readback=ok rotation=ok smoke=ok; do
  grep -qx "$line" <<<"$output" || { echo "missing: $line"; exit 1; }
done
exit "$status"
