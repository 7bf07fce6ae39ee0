#!/usr/bin/env bash
# The session gate through the real Windows calls, two programs under one Wine prefix.
set -uo pipefail
build=$1
source=$2
exec bash "$source/tests/mapping/gate_two_processes.sh" close "$build/tests/mapping/gate_probe.exe" \
  "$source/tools/wine-run" --timeout 120
