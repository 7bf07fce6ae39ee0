// The diagnostics page: the page the window shows while `current_page` is 4. From the top: the
// Back button and the title, the last recorded error while there is one, "Recent activity" with
// the log file's path, the recent records in a scrolling read-only text with a Copy / Select
// All menu, a notice about the log while there is one, and "Open log folder". The page shows
// the window's texts as they stand (plain text, never markup) and raises `diagnostics_back`
// and `open_log_folder_clicked`, nothing once the window is gone.
import QtQuick
import QtQuick.Controls.Basic
import QuickAccess
import "js/KeyActivation.js" as KeyActivation

FocusScope {
    id: diagnostics_page
    objectName: "DiagnosticsPage"

    required property QuickAccessWindowQt win

    // ---- From the window ----

    readonly property string records_text: win ? win.diagnostics_text : ""
    readonly property string last_error: win ? win.diagnostics_summary : ""
    readonly property string log_file_text: win ? win.log_file_text : ""
    readonly property string notice_text: win ? win.last_error_text : ""

    // ---- Callbacks ----

    function back() { if (win) win.diagnostics_back() }
    function log_folder_clicked() { if (win) win.open_log_folder_clicked() }

    // ---- The records' menu ----

    // The open menu, if any: a new opening closes it first, so at most one is open.
    property DiagnosticsContextMenu open_menu: null

    // Opens the menu at (x, y) of the records frame.
    function show_menu(x: real, y: real) {
        if (open_menu)
            open_menu.close()
        const menu = menu_component.createObject(records_frame, { page: diagnostics_page })
        open_menu = menu
        menu.popup(x, y)
    }
    function copy_records() {
        if (records.selectionStart !== records.selectionEnd)
            Clipboard.set_text(records.selectedText)
    }
    // The whole text selected, the cursor at its end: one cursor move, which the view follows.
    function select_all_records() {
        const before = records.cursorPosition
        records.select(0, records.length)
        if (records.cursorPosition === before)
            follow_cursor()
    }

    // Keeps the records' cursor line in view: a cursor above the visible part comes to its top,
    // one that would end below it (a line counted as 20) to 20 above its bottom. The view is
    // never moved past either end.
    function follow_cursor() {
        const top = records.positionToRectangle(records.cursorPosition).y + 8
        const v = -records_view.contentY
        const h = records_view.height
        const lowest = h - records_view.contentHeight
        let moved = v
        if (v + top < 0)
            moved = Math.min(0, Math.max(-top, lowest))
        else if (v + top > h - 20)
            moved = Math.min(0, Math.max(h - top - 20, lowest))
        if (moved !== v)
            records_view.contentY = -moved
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
        title: "Diagnostics"
    }

    // Escape goes back wherever the focus is on the page; every other key goes on.
    Keys.onPressed: (event) => {
        if (KeyActivation.isEscape(event)) {
            event.accepted = true
            diagnostics_page.back()
        } else {
            event.accepted = false
        }
    }

    Component {
        id: menu_component
        DiagnosticsContextMenu {}
    }

    Rectangle {
        objectName: "diagnostics_page_background"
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
            objectName: "diagnostics_page_column"
            anchors.fill: parent
            orientation: Qt.Vertical
            padding: 16
            spacing: 8

            BoxItem {
                objectName: "diagnostics_header_row"
                spacing: 8
                BoxCell.min: 48
                BoxCell.max: 48

                PageButton {
                    objectName: "diagnostics_back_button"
                    text: "Back"
                    label: "Back to quick access"
                    BoxCell.min: 80
                    BoxCell.max: 80
                    onClicked: diagnostics_page.back()
                }
                PlainText {
                    objectName: "diagnostics_title"
                    text: "Diagnostics"
                    font.pixelSize: 22
                    font.weight: Font.Medium
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Loader {
                objectName: "last_error_site"
                active: diagnostics_page.last_error !== ""
                BoxCell.min: 88
                BoxCell.max: 88
                sourceComponent: LastErrorPanel {
                    message: diagnostics_page.last_error
                }
            }

            BoxItem {
                objectName: "diagnostics_activity_row"
                spacing: 8
                BoxCell.min: 24
                BoxCell.max: 24

                PlainText {
                    objectName: "diagnostics_activity_caption"
                    text: "Recent activity"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    verticalAlignment: Text.AlignVCenter
                    BoxCell.stretch: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                PlainText {
                    objectName: "diagnostics_log_file"
                    text: diagnostics_page.log_file_text
                    font.pixelSize: 12
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    BoxCell.min: 176
                    BoxCell.max: 176
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Log file " + text
                }
            }

            // The records frame: a surface with a 1 px outline (focused while the records have
            // the keyboard), drawn over the scrolling text so that lines scroll under it.
            Rectangle {
                id: records_frame
                objectName: "diagnostics_records_frame"
                radius: 4
                color: Colours.surface
                clip: true
                BoxCell.min: 50
                BoxCell.stretch: 1

                FocusRing {
                    z: 1
                    radius: 4
                    shown: records.activeFocus
                }
                Flickable {
                    id: records_view
                    objectName: "diagnostics_records_view"
                    // Room on the right for the vertical bar; the text wraps, so there is never
                    // a horizontal one.
                    width: records_frame.width - 8
                    height: records_frame.height
                    contentWidth: width
                    contentHeight: Math.max(height, records.implicitHeight + 16)
                    flickableDirection: Flickable.VerticalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    // No drag to pan (a drag selects text); the wheel (below) and the bar
                    // scroll.
                    interactive: false
                    readonly property bool overflows: contentHeight > height

                    ScrollBar.vertical: ScrollBar {
                        objectName: "diagnostics_records_scroll_bar"
                        parent: records_frame
                        x: records_view.width
                        y: 0
                        width: 8
                        height: records_view.height
                        policy: records_view.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                        visible: records_view.overflows
                    }

                    TextEdit {
                        id: records
                        objectName: "diagnostics_records"
                        x: 8
                        y: 8
                        width: records_view.width - 16
                        height: records_view.contentHeight
                        text: diagnostics_page.records_text
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        // A stop of the Tab chain, so the keys can select and copy records.
                        activeFocusOnTab: true
                        selectByMouse: true
                        selectByKeyboard: true
                        persistentSelection: true
                        wrapMode: TextEdit.Wrap
                        font.family: "Cascadia Mono"
                        font.pixelSize: 12
                        color: Colours.on_surface
                        selectionColor: Colours.primary_container
                        selectedTextColor: Colours.on_primary_container
                        cursorVisible: activeFocus
                        cursorDelegate: Rectangle {
                            width: 2
                            color: Colours.on_surface
                            visible: records.cursorVisible
                        }
                        Accessible.role: Accessible.EditableText
                        Accessible.name: "Recent diagnostic records. Text can be selected and copied."
                        Accessible.readOnly: true

                        onCursorPositionChanged: diagnostics_page.follow_cursor()
                        // A text set from outside (assistive technology's set-value) stays:
                        // from then on the records no longer follow the window.
                        onTextChanged: if (text !== diagnostics_page.records_text) text = text

                        // The menu key (or Shift+F10) opens the menu at the frame's corner; Page
                        // Up and Down move the cursor by the visible height, Shift extending the
                        // selection.
                        Keys.onPressed: (event) => {
                            if (event.key === Qt.Key_Menu
                                    || (event.key === Qt.Key_F10
                                        && (event.modifiers & Qt.ShiftModifier))) {
                                event.accepted = true
                                diagnostics_page.show_menu(0, 0)
                            } else if (event.key === Qt.Key_PageUp
                                       || event.key === Qt.Key_PageDown) {
                                event.accepted = true
                                const step = event.key === Qt.Key_PageUp ? -records_view.height
                                                                         : records_view.height
                                const at = records.positionToRectangle(records.cursorPosition)
                                const to = records.positionAt(at.x, at.y + at.height / 2 + step)
                                if (event.modifiers & Qt.ShiftModifier)
                                    records.moveCursorSelection(to, TextEdit.SelectCharacters)
                                else
                                    records.cursorPosition = to
                            } else {
                                event.accepted = false
                            }
                        }
                    }
                }
                // The wheel: a touchpad's pixels as they come, a mouse notch as the platform's
                // lines of 20.
                WheelHandler {
                    objectName: "diagnostics_records_wheel"
                    target: null
                    orientation: Qt.Vertical
                    onWheel: (event) => {
                        const step = event.pixelDelta.y !== 0
                                     ? event.pixelDelta.y
                                     : event.angleDelta.y / 120 * Qt.styleHints.wheelScrollLines * 20
                        const room = Math.max(0, records_view.contentHeight - records_view.height)
                        records_view.contentY = Math.max(0, Math.min(room,
                                                                     records_view.contentY - step))
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    cursorShape: Qt.IBeamCursor
                    onPressed: (mouse) => diagnostics_page.show_menu(mouse.x, mouse.y)
                }
                Rectangle {
                    objectName: "diagnostics_records_border"
                    anchors.fill: parent
                    radius: 4
                    color: "transparent"
                    border.width: 1
                    border.color: records.activeFocus ? Colours.strong : Colours.outline
                }
            }

            PlainText {
                objectName: "diagnostics_notice"
                text: diagnostics_page.notice_text
                visible: text !== ""
                font.pixelSize: 12
                color: Colours.error
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                BoxCell.min: text !== "" ? 18 : 0
                BoxCell.max: text !== "" ? 18 : 0
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            ActionButton {
                objectName: "open_log_folder_button"
                text: "Open log folder"
                label: "Open the ZAVO diagnostic log folder"
                BoxCell.min: 48
                BoxCell.max: 48
                onClicked: diagnostics_page.log_folder_clicked()
            }
        }
    }
}
