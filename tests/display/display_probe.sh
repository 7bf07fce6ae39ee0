#!/usr/bin/env bash
# The display calls under Wine: a read either lists displays or fails with the call's Win32
# error text, and creating the virtual display device fails with a message, never a crash.
set -uo pipefail
build=$1
source=$2
run=("$source/tools/wine-run" --timeout 240 "$build/tests/display/zavo_display_probe.exe")
if command -v Xvfb >/dev/null 2>&1; then run=("$source/tools/own-display" "${run[@]}"); fi
output=$("${run[@]}")
status=$?
echo "$output"
[ "$status" -eq 0 ] || { echo "probe exited with $status"; exit 1; }
for kind in quick full; do
  if ! grep -qE "^$kind read: [0-9]+ displays$" <<<"$output" &&
     ! grep -qE "^$kind read failed: .+ failed with Win32 error [0-9]+$" <<<"$output"; then
    echo "no $kind read result"
    exit 1
  fi
done
grep -qE '^device: (created|failed: .+)$' <<<"$output" || { echo "no device result"; exit 1; }
grep -qx 'probe=ok' <<<"$output" || { echo "probe did not finish"; exit 1; }
