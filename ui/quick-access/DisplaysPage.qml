// The displays page: the page the window shows while `current_page` is 1. From the top: the
// Back button and the title, the scrolling list of display rows (or "No displays"), the error
// line while there is an error, and Re-read and Save. The page keeps nothing of its own: it
// shows the window's `display_rows` and flags, its rows write their edits into `display_rows`,
// and every action leaves as a window callback, which does nothing once the window is gone.
// While a mapping runs or is busy, or the overrides file failed to load, the page is locked:
// Re-read, Save and the rows' inputs are disabled; Back and Escape still go back.
import QtQuick
import QtQuick.Controls.Basic
import QuickAccess
import "js/KeyActivation.js" as KeyActivation

FocusScope {
    id: displays_page
    objectName: "DisplaysPage"

    required property QuickAccessWindowQt win

    // ---- From the window (one way; the rows model is the window's own, so edits are its) ----

    readonly property DisplayRowsModel display_rows: win ? win.display_rows : null
    readonly property string error: win ? win.display_settings_error : ""
    readonly property bool locked: win ? win.display_overrides_invalid || win.mapping_running
                                         || win.mapping_busy
                                       : false
    readonly property bool savable: win ? win.display_settings_savable : false

    // Where the rows see the list: its top on the page, how far it is scrolled and how high its
    // visible part is.
    readonly property real list_top: list_area.y
    readonly property real list_scroll_y: list.contentY
    readonly property real list_visible_height: list.height

    // ---- Callbacks ----

    function back() { if (win) win.displays_back() }
    function reread() { if (win) win.reread_display_edid() }
    function save() { if (win) win.save_display_settings() }
    function set_row_value(row: int, text: string, value: int) {
        if (win)
            win.set_display_row_value(row, text, value)
    }
    function clear_row_value(row: int) { if (win) win.clear_display_row_value(row) }
    function set_row_refresh(row: int, text: string) {
        if (win)
            win.set_display_row_refresh(row, text)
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
        title: "Displays"
    }

    // Escape goes back wherever the focus is on the page; every other key goes on.
    Keys.onPressed: (event) => {
        if (KeyActivation.isEscape(event)) {
            event.accepted = true
            displays_page.back()
        } else {
            event.accepted = false
        }
    }

    Rectangle {
        objectName: "displays_page_background"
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
            objectName: "displays_page_column"
            anchors.fill: parent
            orientation: Qt.Vertical
            padding: 16
            spacing: 8

            BoxItem {
                objectName: "displays_header_row"
                spacing: 8
                BoxCell.min: 48
                BoxCell.max: 48

                PageButton {
                    objectName: "displays_back_button"
                    text: "Back"
                    label: "Back to mapping group"
                    BoxCell.min: 80
                    BoxCell.max: 80
                    onClicked: displays_page.back()
                }
                PlainText {
                    objectName: "displays_title"
                    text: "Displays"
                    font.pixelSize: 22
                    font.weight: Font.Medium
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            // The list area: the visible part of the list is 12 smaller both ways, room for the
            // 8 wide scroll bar and a 4 gap.
            Item {
                id: list_area
                objectName: "displays_list_area"
                BoxCell.min: 50
                BoxCell.stretch: 1

                Flickable {
                    id: list
                    objectName: "displays_list"
                    width: Math.max(0, list_area.width - 12)
                    height: Math.max(0, list_area.height - 12)
                    clip: true
                    contentWidth: width
                    contentHeight: column.height
                    flickableDirection: Flickable.VerticalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    readonly property bool overflows: contentHeight > height

                    ScrollBar.vertical: ScrollBar {
                        objectName: "displays_scroll_bar"
                        parent: list_area
                        x: list.width + 4
                        y: 0
                        width: 8
                        height: list.height
                        policy: list.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                        visible: list.overflows
                    }

                    // The rows at the top, 8 apart, then the placeholder while there is no row,
                    // then a filler: as high as the visible part, or as the rows need.
                    BoxItem {
                        id: column
                        objectName: "displays_row_column"
                        orientation: Qt.Vertical
                        spacing: 8
                        width: list.width
                        height: Math.max(list.height, heightInfo[2])

                        Repeater {
                            id: rows
                            objectName: "display_rows"
                            model: displays_page.display_rows
                            delegate: DisplayRow {
                                page: displays_page
                                BoxCell.min: 184
                                BoxCell.max: 184
                            }
                        }
                        Loader {
                            objectName: "no_displays_site"
                            active: rows.count === 0
                            BoxCell.min: implicitHeight
                            BoxCell.max: implicitHeight
                            sourceComponent: NoDisplaysPlaceholder {}
                        }
                        Item {
                            objectName: "displays_list_filler"
                            BoxCell.stretch: 1
                        }
                    }
                }
            }

            Loader {
                objectName: "display_settings_error_site"
                active: displays_page.error !== ""
                BoxCell.min: implicitHeight
                BoxCell.max: implicitHeight
                sourceComponent: DisplaySettingsErrorLine {
                    width: displays_page.width - 32
                    text: displays_page.error
                }
            }

            BoxItem {
                objectName: "displays_action_row"
                spacing: 8
                BoxCell.min: 48
                BoxCell.max: 48

                ActionButton {
                    objectName: "reread_button"
                    text: "Re-read"
                    label: "Read display EDID again"
                    tonal: true
                    enabled: !displays_page.locked
                    BoxCell.min: 96
                    BoxCell.max: 96
                    onClicked: displays_page.reread()
                }
                Item {
                    BoxCell.stretch: 1
                }
                ActionButton {
                    objectName: "save_button"
                    text: "Save"
                    label: "Save display settings"
                    enabled: displays_page.savable && !displays_page.locked
                    BoxCell.min: 96
                    BoxCell.max: 96
                    onClicked: displays_page.save()
                }
            }
        }
    }
}
