// The rendering page: the page the window shows while `current_page` is 5. The Back button and
// the title with the selected group's number, then a card with the group's three rendering
// switches, each showing its window property: a flip writes the property, then raises
// `rendering_settings_changed`. While a mapping runs or is busy the switches are disabled and
// "Read-only" stands under the card. Back and Escape return to the main view by writing
// `current_page` themselves. The page takes no focus when it opens.
import QtQuick
import QuickAccess
import "js/KeyActivation.js" as KeyActivation

FocusScope {
    id: rendering_page
    objectName: "RenderingPage"

    required property QuickAccessWindowQt win

    // ---- From the window ----

    readonly property bool editable: win ? !win.mapping_running && !win.mapping_busy : true
    readonly property int group_number: win ? ViewRules.group_number(win.selected_group_index) : 1

    // ---- Callbacks ----

    function back() {
        if (win)
            win.current_page = QuickAccessPage.MainView
    }
    // Raised by a row's flip, after the flip has written the window's property (when the state
    // changed), so the shell reads the new state.
    function option_changed() {
        if (win)
            win.rendering_settings_changed()
    }

    width: ViewRules.window_width
    height: ViewRules.window_height
    // The page holds the keyboard from its start (its slot gives it the focus) and is no stop
    // of the Tab chain: Tab reaching a scope hands the focus back to the control in it that
    // had it last, so Tab would never leave the last control.
    focus: true

    // The keyboard goes back to the page's pane (see PagePane).
    function focus_pane() {
        pane.forceActiveFocus(Qt.OtherFocusReason)
    }

    PagePane {
        id: pane
        objectName: "page_pane"
        title: "Rendering"
    }

    // Escape goes back wherever the focus is on the page; every other key goes on.
    Keys.onPressed: (event) => {
        if (KeyActivation.isEscape(event)) {
            event.accepted = true
            rendering_page.back()
        } else {
            event.accepted = false
        }
    }

    Rectangle {
        objectName: "rendering_page_background"
        anchors.fill: parent
        color: Colours.page

        // A click that no part takes gives the keyboard to the page.
        MouseArea {
            anchors.fill: parent
            onPressed: (mouse) => {
                pane.forceActiveFocus(Qt.MouseFocusReason)
                mouse.accepted = false
            }
        }

        BoxItem {
            objectName: "rendering_page_column"
            anchors.fill: parent
            orientation: Qt.Vertical
            padding: 16
            spacing: 8

            BoxItem {
                objectName: "rendering_header_row"
                spacing: 8
                BoxCell.min: 48
                BoxCell.max: 48

                PageButton {
                    objectName: "rendering_back_button"
                    text: "Back"
                    label: "Back to quick access"
                    BoxCell.min: 80
                    BoxCell.max: 80
                    onClicked: rendering_page.back()
                }
                BoxItem {
                    objectName: "rendering_title_column"
                    orientation: Qt.Vertical
                    alignment: BoxItem.Center
                    BoxCell.stretch: 1

                    PlainText {
                        objectName: "rendering_title"
                        text: "Rendering"
                        font.pixelSize: 22
                        font.weight: Font.Medium
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    PlainText {
                        objectName: "rendering_group_line"
                        text: "Group " + rendering_page.group_number
                        font.pixelSize: 12
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Rectangle {
                objectName: "rendering_option_card"
                radius: 16
                color: Colours.surface
                BoxCell.min: 264
                BoxCell.max: 264

                RenderingOptionRow {
                    objectName: "high_performance_sampling_row"
                    y: 0
                    title: "High-performance sampling"
                    description: "Legacy filter"
                    enabled: rendering_page.editable
                    row_width: rendering_page.width - 32
                    checked: rendering_page.win ? rendering_page.win.group_high_performance_sampling
                                                : false
                    onToggled: (checked) => {
                        const win = rendering_page.win
                        if (win && win.group_high_performance_sampling !== checked)
                            win.group_high_performance_sampling = checked
                        rendering_page.option_changed()
                    }
                }
                RenderingOptionRow {
                    objectName: "full_frame_copy_row"
                    y: 88
                    title: "Full-frame copy"
                    description: "Copy the entire frame"
                    enabled: rendering_page.editable
                    row_width: rendering_page.width - 32
                    checked: rendering_page.win ? rendering_page.win.group_full_frame_copy : false
                    onToggled: (checked) => {
                        const win = rendering_page.win
                        if (win && win.group_full_frame_copy !== checked)
                            win.group_full_frame_copy = checked
                        rendering_page.option_changed()
                    }
                }
                RenderingOptionRow {
                    objectName: "static_refresh_row"
                    y: 176
                    title: "Static refresh"
                    description: "Refresh unchanged frames"
                    enabled: rendering_page.editable
                    row_width: rendering_page.width - 32
                    checked: rendering_page.win ? rendering_page.win.group_static_refresh : false
                    onToggled: (checked) => {
                        const win = rendering_page.win
                        if (win && win.group_static_refresh !== checked)
                            win.group_static_refresh = checked
                        rendering_page.option_changed()
                    }
                }
            }

            Loader {
                objectName: "read_only_site"
                active: !rendering_page.editable
                BoxCell.min: 28
                BoxCell.max: 28
                sourceComponent: ReadOnlyBadge {}
            }
            Item {
                objectName: "rendering_page_filler"
                BoxCell.stretch: 1
            }
        }
    }
}
