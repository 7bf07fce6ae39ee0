// The confirmation of a mapping group's removal, over whichever page shows while
// `pending_remove_group` is 0 or more. Remove asks the window to remove the pending group, then
// closes the dialog whatever the handler did; Cancel, a click beside the card and Escape close
// it and ask nothing. The page underneath stays drawn but takes no pointer input, nor keys: the
// dialog takes the focus onto Cancel when it opens and keeps Tab between its two buttons, which
// Return or Space activates; Escape closes it wherever its focus is. When it closes the focus
// goes back to the control that had it before, or after a removal to the group strip.
import QtQuick
import QuickAccess
import "js/KeyActivation.js" as KeyActivation

FocusScope {
    id: dialog
    objectName: "RemoveMappingGroupDialog"

    required property QuickAccessWindowQt win

    // Raised when the dialog gives up the focus and nothing it knows of can take it: the window
    // gives it to the shown page.
    signal focus_released()

    // What had the focus when the dialog opened, and the group strip it lies in, if any: the
    // strip takes the focus after a removal, which may have taken the opener away.
    property Item opener: null
    property Item opener_strip: null
    property bool focus_restored: false

    function restore_focus(removed: bool) {
        focus_restored = true
        if (removed && opener_strip && opener_strip.visible) {
            opener_strip.focus_after_removal()
        } else if (!removed && opener && opener.visible && opener.enabled) {
            opener.forceActiveFocus(Qt.OtherFocusReason)
        } else {
            dialog.focus_released()
        }
    }

    Component.onCompleted: {
        opener = Window.activeFocusItem
        for (let up = opener; up; up = up.parent) {
            if (typeof up.focus_after_removal === "function") {
                opener_strip = up
                break
            }
        }
        cancel_button.forceActiveFocus(Qt.OtherFocusReason)
    }
    // Closed from outside (the window hid, a reload): the page gets the focus back.
    Component.onDestruction: {
        if (!focus_restored && activeFocus)
            dialog.focus_released()
    }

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
        dialog.restore_focus(true)
        if (window_model !== null)
            window_model.pending_remove_group = -1
    }
    function close() {
        restore_focus(false)
        if (win)
            win.pending_remove_group = -1
    }

    width: ViewRules.window_width
    height: ViewRules.window_height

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
        // Assistive technology finds the dialog by its title, around the focused button (on an
        // item that is no focus scope, so that only the button reads as focused).
        Accessible.role: Accessible.Dialog
        Accessible.name: "Remove mapping group?"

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
                        id: cancel_button
                        objectName: "remove_dialog_cancel"
                        KeyNavigation.tab: remove_button
                        KeyNavigation.backtab: remove_button
                        text: "Cancel"
                        label: "Cancel removing mapping group"
                        BoxCell.min: 96
                        BoxCell.max: 96
                        onClicked: dialog.close()
                    }
                    DialogActionButton {
                        id: remove_button
                        objectName: "remove_dialog_remove"
                        KeyNavigation.tab: cancel_button
                        KeyNavigation.backtab: cancel_button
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
