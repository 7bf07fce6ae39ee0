// The profile dialog: a transparent backdrop over the whole view with a 320-wide panel at x 32,
// shown while `profile_action_mode` is not 0 (1 new profile, 2 rename, 3 delete, any other
// value switch while a mapping runs). The panel stacks the title, the message, the name field
// and its notice (for a new or renamed profile only), and Cancel and Confirm at the right end.
// It fades in while the panel slides up into place; it hides at once when the mode returns to
// 0. Cancel and a click on the backdrop close it with the name error cleared; the target and
// the typed name stay until the next action sets them.
import QtQuick
import QuickAccess
import "js/Motion.js" as Motion

Item {
    id: dialog

    // The main view, whose dialog state the dialog reads and writes.
    required property Item view

    readonly property int mode: view.profile_action_mode
    readonly property bool names_a_profile: mode === ProfileAction.NewProfile || mode === ProfileAction.Rename
    readonly property int profile_count: view.profile_rows.length
    readonly property bool confirm_shown: ViewRules.profile_dialog_confirm_shown(mode,
                                                                                 profile_count)

    function cancel() {
        view.profile_action_mode = ProfileAction.None
        view.profile_name_error = ""
    }
    // Raises the one callback of the mode, then closes; a new or renamed profile needs a name
    // (blanks count as one: the shell judges them).
    function confirm() {
        if (mode === ProfileAction.None || !confirm_shown)
            return
        const name = view.profile_name_input
        if (names_a_profile && name === "") {
            view.profile_name_error = "Enter a profile name"
            return
        }
        const target = view.profile_action_target
        if (mode === ProfileAction.NewProfile)
            view.create_profile(name)
        else if (mode === ProfileAction.Rename)
            view.rename_profile(target, name)
        else if (mode === ProfileAction.Delete)
            view.delete_profile(target)
        else
            view.switch_profile(target)
        view.profile_action_mode = ProfileAction.None
        view.profile_name_error = ""
    }

    width: ViewRules.window_width
    height: ViewRules.window_height
    opacity: mode !== ProfileAction.None ? 1 : 0

    Behavior on opacity {
        NumberAnimation {
            duration: Motion.dialog_fade_ms
            easing.type: Easing.Bezier
            easing.bezierCurve: Motion.emphasized
        }
    }

    Item {
        objectName: "profile_dialog_wrapper"
        anchors.fill: parent
        visible: dialog.mode !== ProfileAction.None

        // Catches clicks only: the page behind stays as bright as it is.
        Rectangle {
            objectName: "profile_dialog_backdrop"
            anchors.fill: parent
            color: "#00660000"

            MouseArea {
                anchors.fill: parent
                onClicked: dialog.cancel()
            }
        }
        Rectangle {
            objectName: "profile_dialog_panel"
            x: 32
            y: ViewRules.profile_dialog_y(dialog.mode, dialog.height)
            width: 320
            height: ViewRules.profile_dialog_height(dialog.mode)
            color: Colours.page
            border.width: 1
            border.color: Colours.outline
            radius: 28

            Behavior on y {
                NumberAnimation {
                    duration: Motion.dialog_slide_ms
                    easing.type: Easing.Bezier
                    easing.bezierCurve: Motion.emphasized
                }
            }

            // A click on the panel outside its controls does nothing.
            MouseArea {
                anchors.fill: parent
            }
            BoxItem {
                anchors.fill: parent
                orientation: Qt.Vertical
                padding: 20
                spacing: 8

                PlainText {
                    objectName: "profile_dialog_title"
                    text: ViewRules.profile_dialog_title(dialog.mode,
                                                         dialog.view.profile_action_target,
                                                         dialog.profile_count)
                    font.pixelSize: 22
                    font.weight: Font.Medium
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    BoxCell.min: 28
                    BoxCell.max: 28
                }
                PlainText {
                    objectName: "profile_dialog_message"
                    text: ViewRules.profile_dialog_body(dialog.mode,
                                                        dialog.view.profile_action_target,
                                                        dialog.view.current_profile_name,
                                                        dialog.view.mapping_running,
                                                        dialog.profile_count)
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    BoxCell.min: 44
                    BoxCell.max: 44
                }
                Loader {
                    objectName: "profile_name_editor_site"
                    active: dialog.names_a_profile
                    BoxCell.min: 48
                    BoxCell.max: 48
                    sourceComponent: ProfileNameEditor {
                        objectName: "profile_name_editor"
                        view: dialog.view
                    }
                }
                Loader {
                    objectName: "profile_name_notice_site"
                    active: dialog.names_a_profile
                    BoxCell.min: 16
                    BoxCell.max: 16
                    sourceComponent: MappingViewNotice {
                        objectName: "profile_name_notice"
                        view: dialog.view
                    }
                }
                Item {
                    BoxCell.stretch: 1
                }
                // Cancel, then Confirm, at the row's right end; a hidden Confirm keeps its cell.
                BoxItem {
                    objectName: "profile_dialog_actions"
                    orientation: Qt.Horizontal
                    spacing: 8
                    BoxCell.min: 48
                    BoxCell.max: 48

                    Item {
                        BoxCell.stretch: 1
                    }
                    DialogActionButton {
                        objectName: "profile_dialog_cancel"
                        text: ViewRules.profile_dialog_cancel_label(dialog.mode,
                                                                    dialog.profile_count)
                        label: "Cancel profile action"
                        onClicked: dialog.cancel()
                        BoxCell.min: 96
                        BoxCell.max: 96
                    }
                    Item {
                        objectName: "profile_dialog_confirm_cell"
                        BoxCell.min: confirm.width
                        BoxCell.max: confirm.width

                        DialogActionButton {
                            id: confirm
                            objectName: "profile_dialog_confirm"
                            visible: dialog.confirm_shown
                            width: ViewRules.profile_dialog_confirm_width(dialog.mode)
                            text: ViewRules.profile_dialog_confirm_caption(dialog.mode)
                            label: "Confirm profile action"
                            destructive: dialog.mode === ProfileAction.Delete
                            onClicked: dialog.confirm()
                        }
                    }
                }
            }
        }
    }
}
