#!/usr/bin/env bash
# The markup shows outside text only through PlainText: a bare `Text {` or `Label {` would take
# "<img src=…>" as rich text and load the file, and every control of the toolkit that draws a
# label of its own (the buttons, check boxes, switches, delegates, menu entries, group boxes and
# tool tips: each draws its `text` or `title` with a label that detects rich text by itself) is
# used only where that text is constant or replaced by a PlainText content item; the stock
# `ComboBox` is not used at all (DropDownBox is the window's). A `TextEdit` must say
# `textFormat: TextEdit.PlainText`.
#   plain_text_lint.sh MARKUP_DIR
set -uo pipefail
dir=$1
# Each element's allowed files, separated by spaces; an element not listed is allowed nowhere.
declare -A allowed=([Text]="PlainText.qml" [ItemDelegate]="DropDownBox.qml"
                    [MenuItem]="LineEdit.qml DiagnosticsContextMenu.qml"
                    [Switch]="ProfilesMenu.qml")
elements=(Text Label ComboBox
          Button RoundButton ToolButton DelayButton TabButton
          CheckBox RadioButton Switch
          ItemDelegate CheckDelegate RadioDelegate SwitchDelegate SwipeDelegate
          MenuItem MenuBarItem GroupBox ToolTip)
failed=0
while IFS= read -r file; do
  name=$(basename "$file")
  for element in "${elements[@]}"; do
    [[ " ${allowed[$element]:-} " == *" $name "* ]] && continue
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
