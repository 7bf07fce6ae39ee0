#!/usr/bin/env bash
# A one-group stream-only start through the real Windows calls: it passes the session gate, then
# fails to create the software display device (Wine has none) with the call's message, and the
# gate is free again afterwards, also for the next run.
set -uo pipefail
build=$1
source=$2
run=("$source/tools/wine-run" --timeout 240 "$build/tests/mapping/session_probe.exe")
if command -v Xvfb >/dev/null 2>&1; then run=("$source/tools/own-display" "${run[@]}"); fi
failures=0
# As the programs run: this Wine's display reading may already fail, before the gate.
output=$("${run[@]}" as-is)
echo "as-is:"
echo "$output"
grep -qE '^error: (target|device): .+' <<<"$output" ||
  { echo "FAIL the start did not fail at the reading or the device"; failures=$((failures + 1)); }
grep -qx 'gate: free' <<<"$output" || { echo "FAIL the gate was left taken"; failures=$((failures + 1)); }
for attempt in 1 2; do
  output=$("${run[@]}")
  status=$?
  echo "run $attempt:"
  echo "$output"
  [ "$status" -eq 0 ] || { echo "FAIL probe exited with $status"; failures=$((failures + 1)); }
  grep -qE '^error: device: .+ \(0x[0-9A-F]{8}\)$' <<<"$output" ||
    { echo "FAIL run $attempt did not fail at the device"; failures=$((failures + 1)); }
  grep -qx 'gate: free' <<<"$output" ||
    { echo "FAIL run $attempt left the gate taken"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] && echo "session probe: ok"
exit "$failures"
