// Every shared control of the window, enabled and disabled; drawn by zavo_ui_snapshot --gallery
// in both schemes, plain, with the focus on each of the focus_* items in turn and with the list
// and the menu open, and read by the AT-SPI test by the controls' accessible names.
import QtQuick
import QuickAccess
import "../../../ui/quick-access/js/ChoiceLists.js" as ChoiceLists

Item {
    width: 384
    height: 544

    Column {
        x: 16
        y: 16
        spacing: 12

        Row {
            spacing: 8
            Repeater {
                model: 5
                IconButton {
                    required property int index
                    width: 40
                    height: 40
                    icon: index
                    label: "Glyph " + index
                }
            }
            IconButton {
                objectName: "focus_icon_button"
                width: 40
                height: 40
                icon: 5
                label: "Glyph 5"
            }
            IconButton { width: 40; height: 40; icon: 3; label: "Disabled glyph"; enabled: false }
        }
        Row {
            spacing: 8
            PageButton { width: 110; text: "Back"; objectName: "focus_page_button" }
            PageButton { width: 110; text: "Re-read" }
            PageButton { width: 110; text: "Disabled"; enabled: false }
        }
        Row {
            spacing: 8
            ActionButton { width: 112; text: "Start"; objectName: "focus_action_button" }
            ActionButton { width: 112; text: "Re-read"; tonal: true }
            ActionButton { width: 112; text: "Save"; enabled: false }
        }
        Row {
            spacing: 8
            DialogActionButton {
                objectName: "focus_dialog_button"
                text: "Cancel"
                label: "Cancel removing mapping group"
            }
            DialogActionButton {
                text: "Remove"
                label: "Confirm removing mapping group"
                destructive: true
            }
            DialogActionButton {
                text: "Switch & restart"
                label: "Confirm profile action"
                width: 128
            }
        }
        Row {
            spacing: 8
            DropDownBox {
                objectName: "focus_drop_down"
                label: "Orientation"
                width: 172
                model: ChoiceLists.orientation_choices
                current_index: 2
            }
            DropDownBox {
                width: 172
                model: ChoiceLists.aspect_ratio_choices
                label: "Aspect ratio"
                current_index: 1
                enabled: false
            }
        }
        Row {
            spacing: 8
            DropDownBox { width: 172; model: ChoiceLists.display_aspect_choices; current_index: 0 }
            DropDownBox { width: 172; model: ["<b>x</b>"]; current_index: 0 }
        }
        Row {
            spacing: 8
            LineEdit {
                width: 172
                value: "27.5"
                decimal: true
                label: "Refresh rate"
                objectName: "focus_line_edit"
            }
            LineEdit { width: 172; placeholderText: "Inches"; label: "Diagonal"; enabled: false }
        }
        Row {
            spacing: 12
            Repeater {
                model: ["add", "refresh", "tune", "edit", "more", "grid", "check", "folder"]
                PathGlyph {
                    required property string modelData
                    kind: modelData
                }
            }
        }
        PlainText {
            text: "<img src='x.png'> stays text"
            font.pixelSize: 14
        }
    }
}
