#!/usr/bin/env bash
# Runs one GoogleTest program of the cross build that makes real windows: under Wine, on a
# virtual display, in a prefix of its own (a Wine server left by another test would have no
# display to give it). Usage: display_gtest_wine.sh BUILD SOURCE PREFIX_NAME PROGRAM
set -uo pipefail
build=$1
source=$2
prefix="$build/$3"
run=("$source/tools/wine-run" --prefix "$prefix" --timeout 240 "$build/$4" --gtest_brief=1)
if command -v xvfb-run >/dev/null 2>&1; then run=(xvfb-run -a "${run[@]}"); fi
output=$("${run[@]}" 2>&1)
status=$?
WINEPREFIX="$prefix" timeout 30 wineserver -k >/dev/null 2>&1 || true
echo "$output"
[ "$status" -eq 0 ] || { echo "FAIL exited with $status"; exit 1; }
grep -q '^\[  PASSED  \] [1-9][0-9]* tests\?\.' <<<"$output" || { echo "FAIL no passing summary"; exit 1; }
grep -q 'FAILED' <<<"$output" && { echo "FAIL a case failed"; exit 1; }
exit 0
