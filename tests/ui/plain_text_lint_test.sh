#!/usr/bin/env bash
# plain_text_lint.sh on a copy of the markup: each planted control that draws its own label, in
# a file where none of its kind is allowed, fails the lint with the file and the kind.
#   plain_text_lint_test.sh LINT MARKUP_DIR
set -uo pipefail
lint=$1
markup=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for element in Label Button CheckBox Switch ToolTip; do
  rm -rf "$work/markup"
  cp -r "$markup" "$work/markup"
  printf '%s { text: win.status_detail }\n' "$element" >>"$work/markup/RunStatusPanel.qml"
  output=$(bash "$lint" "$work/markup" 2>&1)
  status=$?
  if [ "$status" -ne 1 ] || ! grep -qF "RunStatusPanel.qml: $element {" <<<"$output"; then
    echo "FAIL a planted $element: status $status (wanted 1), output:"
    echo "$output"
    failures=$((failures + 1))
  else
    echo "ok   a planted $element"
  fi
done
[ "$failures" -eq 0 ]
