#!/usr/bin/env bash
# The launch broker's token and marker calls under Wine.
set -uo pipefail
build=$1
source=$2
output=$("$source/tools/wine-run" --timeout 120 "$build/tests/wine/broker_smoke.exe")
status=$?
echo "$output"
for line in marker-absent=ok marker-held=ok smoke=ok; do
  grep -qx "$line" <<<"$output" || { echo "missing: $line"; exit 1; }
done
grep -q '^elevation=ok ' <<<"$output" || { echo "missing: elevation=ok"; exit 1; }
exit "$status"
