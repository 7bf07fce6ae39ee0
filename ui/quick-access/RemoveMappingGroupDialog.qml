// The confirmation of a mapping group's removal, over whichever page shows while
// `pending_remove_group` is 0 or more. Remove asks the window to remove the pending group, then
// closes the dialog whatever the handler did; Cancel, a click beside the card and Escape close
// it and ask nothing. The page underneath stays drawn but takes no pointer input. The dialog
// takes no focus when it opens, nor on a click: keys go on to what was focused underneath, and
// Escape closes the dialog only once Tab has brought the focus to it. Return is never handled.
import QtQuick
import QuickAccess
import "js/KeyActivation.js" as KeyActivation

FocusScope {
    id: dialog
    objectName: "RemoveMappingGroupDialog"

    required property QuickAccessWindowQt win

    // The pending group, the same value as the window's `pending_remove_group`.
    property int group_index: -1
    Binding {
        target: dialog
        property: "group_index"
        when: dialog.win !== null
        value: dialog.win ? dialog.win.pending_remove_group : -1
    }
    onGroup_indexChanged: {
        if (win && win.pending_remove_group !== group_index)
            win.pending_remove_group = group_index
    }

    function remove_confirmed(index: int) {
        if (win)
            win.confirm_remove_mapping_group(index)
    }
    function confirm() {
        // Held before the handler runs: it may close the dialog itself, and a closed dialog's
        // names no longer resolve.
        const window_model = dialog.win
        dialog.remove_confirmed(dialog.group_index)
        if (window_model !== null)
            window_model.pending_remove_group = -1
    }
    function close() {
        if (win)
            win.pending_remove_group = -1
    }

    width: ViewRules.window_width
    height: ViewRules.window_height
    activeFocusOnTab: true
    // Assistive technology finds the dialog by its title, focused while Tab has brought the
    // focus to it: a stop of the Tab chain where nothing reported the focus would be silent.
    Accessible.role: Accessible.Dialog
    Accessible.name: "Remove mapping group?"

    Keys.onPressed: (event) => {
        if (KeyActivation.isEscape(event)) {
            event.accepted = true
            dialog.close()
        } else {
            event.accepted = false
        }
    }

    // Fully transparent: the page shows through undimmed, but the backdrop takes its clicks.
    Rectangle {
        objectName: "remove_dialog_backdrop"
        anchors.fill: parent
        color: "#00660000"

        MouseArea {
            anchors.fill: parent
            onClicked: dialog.close()
        }

        Rectangle {
            objectName: "remove_dialog_card"
            x: (parent.width - 320) / 2
            y: (parent.height - 184) / 2
            width: 320
            height: 184
            radius: 28
            border.width: 1
            border.color: Colours.outline
            color: Colours.page

            // Takes every press on the card outside the buttons, so it never reaches the
            // backdrop.
            MouseArea {
                anchors.fill: parent
            }

            BoxItem {
                objectName: "remove_dialog_column"
                anchors.fill: parent
                orientation: Qt.Vertical
                leftPadding: 20
                rightPadding: 20
                topPadding: 20
                bottomPadding: 20
                spacing: 8

                PlainText {
                    objectName: "remove_dialog_title"
                    text: "Remove mapping group?"
                    font.pixelSize: 22
                    font.weight: Font.Medium
                    verticalAlignment: Text.AlignVCenter
                    BoxCell.min: 28
                    BoxCell.max: 28
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                PlainText {
                    objectName: "remove_dialog_message"
                    text: "Its target, sizing and stream settings will be discarded."
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                    BoxCell.min: 52
                    BoxCell.max: 52
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                BoxItem {
                    objectName: "remove_dialog_actions"
                    spacing: 8
                    BoxCell.min: 48
                    BoxCell.max: 48

                    Item {
                        BoxCell.stretch: 1
                    }
                    DialogActionButton {
                        objectName: "remove_dialog_cancel"
                        text: "Cancel"
                        label: "Cancel removing mapping group"
                        BoxCell.min: 96
                        BoxCell.max: 96
                        onClicked: dialog.close()
                    }
                    DialogActionButton {
                        objectName: "remove_dialog_remove"
                        text: "Remove"
                        label: "Confirm removing mapping group"
                        destructive: true
                        BoxCell.min: 96
                        BoxCell.max: 96
                        onClicked: dialog.confirm()
                    }
                }
            }
        }
    }
}
