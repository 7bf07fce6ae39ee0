// The profile dialog: a backdrop over the whole view with a 320-wide panel at x 32, shown while
// `profile_action_mode` is not 0. The panel stacks the title, the message, the name editor and
// its notice (for a new or renamed profile only), and the Cancel and Confirm buttons.
import QtQuick
import QuickAccess

Item {
    id: dialog

    // The main view, whose dialog state the dialog reads.
    required property Item view

    readonly property int mode: view.profile_action_mode
    readonly property bool names_a_profile: mode === 1 || mode === 2

    width: 384
    height: 544
    opacity: mode !== 0 ? 1 : 0

    Item {
        objectName: "profile_dialog_wrapper"
        visible: dialog.mode !== 0
        clip: true
        width: 0
        height: 0

        Placeholder {
            objectName: "profile_dialog_backdrop"
            width: 384
            height: 544
            border.width: 0

            Rectangle {
                objectName: "profile_dialog_panel"
                x: 32
                y: ViewRules.profile_dialog_y(dialog.mode, 544)
                width: 320
                height: ViewRules.profile_dialog_height(dialog.mode)
                color: Colors.page
                border.width: 1
                border.color: Colors.outline
                radius: 28

                SpecBox {
                    anchors.fill: parent
                    orientation: Qt.Vertical
                    padding: 20
                    spacing: 8

                    Placeholder {
                        name: "title"
                        Spec.min: 28
                        Spec.max: 28
                    }
                    Placeholder {
                        name: "message"
                        Spec.min: 44
                        Spec.max: 44
                    }
                    Loader {
                        objectName: "profile_name_editor_site"
                        active: dialog.names_a_profile
                        Spec.min: 48
                        Spec.max: 48
                        sourceComponent: Placeholder {
                            name: "Profile name"
                        }
                    }
                    Loader {
                        objectName: "profile_name_notice_site"
                        active: dialog.names_a_profile
                        Spec.min: 16
                        Spec.max: 16
                        sourceComponent: Placeholder {
                            name: "notice"
                        }
                    }
                    Item {
                        Spec.stretch: 1
                    }
                    Placeholder {
                        name: "Cancel · Confirm"
                        Spec.min: 48
                        Spec.max: 48
                    }
                }
            }
        }
    }
}
