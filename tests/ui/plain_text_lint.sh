#!/usr/bin/env bash
# The markup shows outside text only through PlainText: a bare `Text {` or `Label {` would take
# "<img src=…>" as rich text and load the file, and the toolkit's own `ItemDelegate` (like every
# control that draws its `text` with an icon label) detects rich text by itself, so it is used
# only where its text is constant or replaced by a PlainText content item; the same holds for
# `MenuItem`, and the stock `ComboBox` is not used at all (DropDownBox is the window's). A
# `TextEdit` must say `textFormat: TextEdit.PlainText`.
#   plain_text_lint.sh MARKUP_DIR
set -uo pipefail
dir=$1
# Each element's allowed files, separated by spaces.
declare -A allowed=([Text]="PlainText.qml" [Label]="" [ItemDelegate]="DropDownBox.qml"
                    [MenuItem]="LineEdit.qml DiagnosticsContextMenu.qml" [ComboBox]="")
failed=0
while IFS= read -r file; do
  name=$(basename "$file")
  for element in Text Label ItemDelegate MenuItem ComboBox; do
    [[ " ${allowed[$element]} " == *" $name "* ]] && continue
    if grep -nE "(^|[^A-Za-z0-9_.])$element[[:space:]]*\{" "$file"; then
      echo "FAIL $file: $element { outside ${allowed[$element]:-any allowed file}"
      failed=1
    fi
  done
  if grep -qE '(^|[^A-Za-z0-9_.])TextEdit[[:space:]]*\{' "$file" &&
     ! grep -q 'textFormat: TextEdit.PlainText' "$file"; then
    echo "FAIL $file: a TextEdit without textFormat: TextEdit.PlainText"
    failed=1
  fi
done < <(find "$dir" -name '*.qml' | sort)
[ $failed = 0 ] && echo "ok   no rich text in $dir"
exit $failed
