// The profile dialog: a transparent backdrop over the whole view with a 320-wide panel at x 32,
// shown while `profile_action_mode` is not 0 (1 new profile, 2 rename, 3 delete, any other
// value switch while a mapping runs). The panel stacks the title, the message, the name field
// and its notice (for a new or renamed profile only), and Cancel and Confirm at the right end.
// It fades in while the panel slides up into place; it hides at once when the mode returns to
// 0. Cancel and a click on the backdrop close it with the name error cleared; the target and
// the typed name stay until the next action sets them.
// Keys: the dialog takes the focus onto Cancel when it opens and keeps Tab among its stops (the
// name field, Cancel, Confirm while shown); Return or Space activates the focused button (Return
// in the field does nothing), and Escape, taken by the view, cancels. When it closes, the focus
// goes back to the profile selector, whose menu opened it.
import QtQuick
import QuickAccess
import "js/KeyActivation.js" as KeyActivation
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
    readonly property string title: ViewRules.profile_dialog_title(mode,
                                                                    view.profile_action_target,
                                                                    profile_count)

    // The stops Tab and Shift+Tab walk round: the field (while shown), Cancel, Confirm (while
    // shown).
    function stops(): var {
        const list = []
        if (name_editor_site.item)
            list.push(name_editor_site.item)
        list.push(cancel_button)
        if (confirm.visible)
            list.push(confirm)
        return list
    }
    function neighbour(from: Item, forward: bool): Item {
        const list = stops()
        const at = list.indexOf(from)
        return list[(at + (forward ? 1 : list.length - 1)) % list.length]
    }

    // Focus in on opening, and back to the selector on closing when the dialog had it.
    property int shown_mode: ProfileAction.None
    property bool had_focus: false
    readonly property bool focus_inside: KeyActivation.holds(wrapper, Window.activeFocusItem)
    onFocus_insideChanged: if (focus_inside) had_focus = true
    onModeChanged: {
        if (mode !== ProfileAction.None && shown_mode === ProfileAction.None) {
            Qt.callLater(dialog.take_focus)
        } else if (mode === ProfileAction.None && had_focus) {
            // At once: a hidden control keeps the focus it had.
            had_focus = false
            view.focus_profiles()
        }
        shown_mode = mode
    }
    function take_focus() {
        if (mode !== ProfileAction.None)
            cancel_button.forceActiveFocus(Qt.OtherFocusReason)
    }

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
        id: wrapper
        objectName: "profile_dialog_wrapper"
        anchors.fill: parent
        visible: dialog.mode !== ProfileAction.None
        // Assistive technology finds the dialog by its title, around the focused control.
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title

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
                    text: dialog.title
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
                    id: name_editor_site
                    objectName: "profile_name_editor_site"
                    active: dialog.names_a_profile
                    BoxCell.min: 48
                    BoxCell.max: 48
                    sourceComponent: ProfileNameEditor {
                        id: name_editor
                        objectName: "profile_name_editor"
                        view: dialog.view
                        KeyNavigation.tab: dialog.neighbour(name_editor, true)
                        KeyNavigation.backtab: dialog.neighbour(name_editor, false)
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
                        id: cancel_button
                        objectName: "profile_dialog_cancel"
                        KeyNavigation.tab: dialog.neighbour(cancel_button, true)
                        KeyNavigation.backtab: dialog.neighbour(cancel_button, false)
                        text: ViewRules.profile_dialog_cancel_label(dialog.mode,
                                                                    dialog.profile_count)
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
                            KeyNavigation.tab: dialog.neighbour(confirm, true)
                            KeyNavigation.backtab: dialog.neighbour(confirm, false)
                            visible: dialog.confirm_shown
                            width: ViewRules.profile_dialog_confirm_width(dialog.mode)
                            text: ViewRules.profile_dialog_confirm_caption(dialog.mode)
                            destructive: dialog.mode === ProfileAction.Delete
                            onClicked: dialog.confirm()
                        }
                    }
                }
            }
        }
    }
}
