// The profile bar: the save-status pill, then the 200-wide profile selector at x 152. The pill
// cross-fades a spinner (a profile operation is running) and a check badge (done) beside
// "Saving…" or "Saved"; after a refused save it reads "Not saved" without the badge. The
// selector names the active profile and opens or closes the profiles menu.
import QtQuick
import QtQuick.Controls.Basic
import QuickAccess
import "js/Motion.js" as Motion

BoxItem {
    id: bar

    // The main view, whose copies of the window's state the bar reads and whose menu flag the
    // selector toggles.
    required property Item view

    readonly property bool busy: view.profile_action_busy
    readonly property bool failed: !busy && view.last_save_failed

    function focus_selector(): bool {
        return selector.take_focus()
    }
    // The status text's width on one line, unlimited, in its own font.
    readonly property real save_status_text_width: status_text.implicitWidth

    spacing: 8

    Rectangle {
        id: pill
        objectName: "save_status"
        BoxCell.stretch: 1
        BoxCell.min: 36 + bar.save_status_text_width - 3.5
        radius: 12
        color: Colours.container
        border.color: Colours.outline_variant
        border.width: Colours.dark ? 0 : 1

        BoxItem {
            anchors.fill: parent

            Item {
                BoxCell.stretch: 1
            }
            Item {
                objectName: "save_status_badge_cell"
                BoxCell.min: 36
                BoxCell.max: 36

                Item {
                    objectName: "save_busy_layer"
                    anchors.fill: parent
                    opacity: bar.busy ? 1 : 0
                    Behavior on opacity {
                        NumberAnimation {
                            duration: 150
                            easing.type: Easing.Bezier
                            easing.bezierCurve: Motion.fade
                        }
                    }

                    // An indeterminate progress bar to assistive technology: a range of 0
                    // to 1 and no value.
                    Item {
                        objectName: "save_spinner"
                        x: 8
                        y: 18
                        width: 20
                        height: 20
                        readonly property real from: 0
                        readonly property real to: 1
                        readonly property var value: undefined
                        Accessible.role: Accessible.ProgressBar
                        Accessible.name: ""

                        BusyIndicator {
                            anchors.fill: parent
                            padding: 0
                            // Its fades are render-thread animations, which end only in a window
                            // that draws: in a hidden or never shown window one would keep the
                            // event loop ticking for good.
                            running: bar.busy && Window.visibility !== Window.Hidden
                            Accessible.ignored: true
                        }
                    }
                }
                Item {
                    objectName: "save_done_layer"
                    anchors.fill: parent
                    opacity: bar.busy || bar.failed ? 0 : 1
                    Behavior on opacity {
                        NumberAnimation {
                            duration: 150
                            easing.type: Easing.Bezier
                            easing.bezierCurve: Motion.fade
                        }
                    }

                    Rectangle {
                        objectName: "save_check_badge"
                        y: 10
                        width: 36
                        height: 36
                        radius: 999
                        color: Colours.success_container

                        PathGlyph {
                            x: 4
                            y: 4
                            width: 28
                            height: 28
                            kind: "check"
                            fill: Colours.on_success_container
                        }
                    }
                }
            }
            Item {
                BoxCell.stretch: 1
            }
            Item {
                objectName: "save_status_text_cell"
                BoxCell.min: bar.save_status_text_width - 3.5
                BoxCell.max: bar.save_status_text_width - 3.5

                PlainText {
                    id: status_text
                    objectName: "save_status_text"
                    x: bar.busy ? -1 : -3
                    width: bar.save_status_text_width
                    height: 56
                    text: bar.busy ? "Saving…" : bar.failed ? "Not saved" : "Saved"
                    font.pixelSize: 18
                    font.weight: Font.Medium
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item {
                BoxCell.stretch: 1
            }
        }
    }
    ProfileSelector {
        id: selector
        objectName: "profile_menu_button"
        BoxCell.min: 200
        BoxCell.max: 200
        text: bar.view.current_profile_name
        profiles_menu_open: bar.view.profiles_menu_open
        takes_keys: !bar.busy
        onClicked: bar.view.profiles_menu_open = !bar.view.profiles_menu_open
    }
}
