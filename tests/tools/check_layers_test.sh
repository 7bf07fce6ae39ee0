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

planted() {  # planted NAME FILE INCLUDE EXPECTED: EXPECTED's "@" is FILE:LINE of the include
  fresh_copy
  mkdir -p "$(dirname "$work/tree/$2")"
  echo "$3" >>"$work/tree/$2"
  local line
  line=$(wc -l <"$work/tree/$2" | tr -d ' ')
  check "$1" 1 "${4//@/$2:$line}"
}

fresh_copy
check "the tree as it is" 0 "every include points down the layer table"

planted "a seam reaching up into mapping" src/renderer/renderer_host.h '#include "mapping/session.h"' \
  "@: includes src/mapping/session.h: src/renderer (engine parts) may not include src/mapping (engine: mapping session), which is above it in the layer table"
planted "the vocabulary including the platform" src/base/text.h '#include "platform/platform.h"' \
  "@: includes src/platform/platform.h: src/base (vocabulary) may not include src/platform (platform interfaces)"
planted "a system header outside the backends" src/config/model.h '#include <windows.h>' \
  "@: includes the system header <windows.h>"
planted "core code reaching into a backend" src/display/edid.h '#include "platform/sim/machine.h"' \
  "@: includes src/platform/sim/machine.h: src/display (foundation) reaches into a backend"
planted "two folders of one row including each other" src/diagnostics/log.h '#include "config/model.h"' \
  "@ includes back (src/config -> src/diagnostics -> src/config)"
planted "the toolkit-free UI including Qt" src/ui/logic/box_layout.h '#include <QObject>' \
  "@: includes <QObject>, a library this layer may not use"
planted "the toolkit-free UI including the Qt side" src/ui/logic/view_rules.h \
  '#include "ui/qt/theme.h"' \
  "@: includes src/ui/qt/theme.h: src/ui/logic (UI: toolkit-free) may not include src/ui/qt (UI: Qt), which is above it in the layer table"
planted "cursor geometry including the screenshot release" src/input/navigation/rect.h \
  '#include "input/screenshot/screenshot_tool.h"' \
  "@: includes src/input/screenshot/screenshot_tool.h: src/input/navigation (engine: cursor geometry) may not include src/input/screenshot (engine: screenshot release), which is above it in the layer table"
planted "the flyout including the UI" src/win32_flyout/placement.h \
  '#include "ui/model/window_interface.h"' \
  "@: includes src/ui/model/window_interface.h: src/win32_flyout (UI: flyout) may not include src/ui/model (UI: toolkit-free)"
planted "the controller reaching into the desktop monitor" src/controller/controller.cpp \
  '#include "controller/desktop/monitor_thread.h"' \
  "@: includes src/controller/desktop/monitor_thread.h: src/controller (engine: controller) may not include src/controller/desktop (engine: desktop monitor), which is above it in the layer table"
planted "a toolkit-free UI test including Qt" tests/ui/shell/core/shell_core_test.cpp '#include <QString>' \
  "@: includes <QString>, a library this layer may not use"
planted "the shell's core including a page" src/ui/shell/core/context.h \
  '#include "ui/shell/pages/displays_page.h"' \
  "@: includes src/ui/shell/pages/displays_page.h: src/ui/shell/core (UI: shell core) may not include src/ui/shell/pages (UI: shell pages), which is above it in the layer table"
planted "a toolkit-free test including the Qt side" tests/ui/shell/core/shell_core_test.cpp \
  '#include "ui/qt/view_rules_qt.h"' \
  "@: includes src/ui/qt/view_rules_qt.h: a toolkit-free test includes neither the Qt side nor the tray program"
planted "a test including another test folder's fixture" tests/json/reader_test.cpp \
  '#include "controller/controller_fixture.h"' \
  '@: includes "tests/controller/controller_fixture.h" from another test folder'

[ "$failures" -eq 0 ]
