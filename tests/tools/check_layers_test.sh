#!/usr/bin/env bash
# tools/check-layers on a copy of the tree: the copy as it is passes, and each planted include
# that breaks a rule fails the check with the file, the line and the rule it breaks.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$source_dir/src" "$source_dir/tests" "$work/tree/"
}

check() {  # check NAME EXPECTED_STATUS EXPECTED_TEXT
  local output status
  output=$(python3 "$source_dir/tools/check-layers" "$work/tree" 2>&1)
  status=$?
  if [ "$status" -ne "$2" ] || ! grep -qF -- "$3" <<<"$output"; then
    echo "FAIL $1: status $status (wanted $2), output:"
    echo "$output"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}

plant() {  # plant FILE LINE: appends an include line to the copy's FILE and prints its number
  echo "$2" >>"$work/tree/$1"
  wc -l <"$work/tree/$1" | tr -d ' '
}

fresh_copy
check "the tree as it is" 0 "every include points down the layer table"

fresh_copy
line=$(plant src/renderer/renderer_host.h '#include "mapping/session.h"')
check "a seam reaching up into mapping" 1 \
  "src/renderer/renderer_host.h:$line: includes src/mapping/session.h: src/renderer (engine parts) may not include src/mapping (engine: mapping session), which is above it in the layer table"

fresh_copy
line=$(plant src/base/text.h '#include "platform/platform.h"')
check "the vocabulary including the platform" 1 \
  "src/base/text.h:$line: includes src/platform/platform.h: src/base (vocabulary) may not include src/platform (platform interfaces)"

fresh_copy
line=$(plant src/config/model.h '#include <windows.h>')
check "a system header outside the backends" 1 \
  "src/config/model.h:$line: includes the system header <windows.h>"

fresh_copy
line=$(plant src/display/edid.h '#include "platform/sim/machine.h"')
check "core code reaching into a backend" 1 \
  "src/display/edid.h:$line: includes src/platform/sim/machine.h: src/display (foundation) reaches into a backend"

fresh_copy
line=$(plant src/diagnostics/log.h '#include "config/model.h"')
check "two folders of one row including each other" 1 \
  "src/diagnostics/log.h:$line includes back (src/config -> src/diagnostics -> src/config)"

fresh_copy
line=$(plant tests/json/reader_test.cpp '#include "display/sim_fixture.h"')
check "a test including another test folder's fixture" 1 \
  "tests/json/reader_test.cpp:$line: includes \"tests/display/sim_fixture.h\" from another test folder"

[ "$failures" -eq 0 ]
