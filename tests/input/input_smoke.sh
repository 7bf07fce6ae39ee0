#!/usr/bin/env bash
# The input calls under Wine: both low-level hooks installed and removed on a pumping thread, an
# injected move seen by the hook (how Wine flags it is reported, not required), a clip set and
# lifted, 8 random bytes.
set -uo pipefail
build=$1
source=$2
run=("$source/tools/wine-run" --timeout 240 "$build/tests/input/zavo_input_smoke.exe")
if command -v Xvfb >/dev/null 2>&1; then run=("$source/tools/own-display" "${run[@]}"); fi
output=$("${run[@]}")
status=$?
echo "$output"
[ "$status" -eq 0 ] || { echo "smoke exited with $status"; exit 1; }
for line in random=ok hooks=ok clip=ok smoke=ok; do
  grep -qx "$line" <<<"$output" || { echo "missing: $line"; exit 1; }
done
grep -qE '^inject=' <<<"$output" || { echo "no injection result"; exit 1; }
grep -qx 'inject=flagged' <<<"$output" || echo "note: Wine differs from Windows on the injected move"
exit 0
