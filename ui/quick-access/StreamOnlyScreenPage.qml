// The streaming-screen page: the page the window shows while `current_page` is 2, where the
// user describes the screen a stream-only group presents to its viewers. From the top: Back
// and the title, the card with the width and height (fields that take the shell's
// suggestions), the diagonal and refresh rate, the screen ratio and the direction, then the
// status box with the shell's verdict, and Save.
// The page keeps nothing of its own. The six values are the window's, linked both ways: each
// control shows the window's value, and a user's edit or pick writes it into the window's
// property first and then raises `edited` once, so the shell reads the new value when it checks
// the form.
// The texts follow the window one way. Every callback does nothing once the window is gone.
import QtQuick
import QuickAccess
import "js/ChoiceLists.js" as ChoiceLists
import "js/FieldChecks.js" as FieldChecks
import "js/KeyActivation.js" as KeyActivation

FocusScope {
    id: stream_page
    objectName: "StreamOnlyScreenPage"

    required property QuickAccessWindowQt win

    // ---- Linked both ways: shown by the control that edits each, a user's edit written here ----

    readonly property string width_text: win ? win.stream_width_text : ""
    readonly property string height_text: win ? win.stream_height_text : ""
    readonly property string diagonal_text: win ? win.stream_diagonal_text : ""
    readonly property string refresh_text: win ? win.stream_refresh_text : ""
    readonly property int ratio_index: win ? win.stream_ratio_index : 1
    readonly property int direction_index: win ? win.stream_direction_index : 0

    // ---- From the window (one way) ----

    readonly property string error: win ? win.stream_form_error : ""
    readonly property string title: win ? win.stream_form_title : ""
    readonly property string subtitle: win ? win.stream_form_subtitle : ""
    readonly property string width_suggestion: win ? win.stream_width_suggestion : ""
    readonly property string width_completion: win ? win.stream_width_completion : ""
    readonly property string height_suggestion: win ? win.stream_height_suggestion : ""
    readonly property string height_completion: win ? win.stream_height_completion : ""

    // Any text, blanks too, is an objection.
    readonly property bool has_error: error !== ""

    // ---- Callbacks ----

    function back() { if (win) win.stream_screen_back() }
    function save() { if (win) win.save_stream_screen() }
    function edited() { if (win) win.stream_screen_edited() }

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
        title: "Streaming screen"
    }

    // Escape that no control took goes back; every other key goes on.
    Keys.onPressed: (event) => {
        if (KeyActivation.isEscape(event)) {
            event.accepted = true
            stream_page.back()
        } else {
            event.accepted = false
        }
    }

    Rectangle {
        objectName: "stream_page_background"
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
            objectName: "stream_page_column"
            anchors.fill: parent
            orientation: Qt.Vertical
            padding: 16
            spacing: 8

            BoxItem {
                objectName: "stream_header_row"
                spacing: 8
                BoxCell.min: 48
                BoxCell.max: 48

                PageButton {
                    objectName: "stream_back_button"
                    text: "Back"
                    label: "Back to mapping group"
                    BoxCell.min: 80
                    BoxCell.max: 80
                    onClicked: stream_page.back()
                }
                PlainText {
                    objectName: "stream_title"
                    text: "Streaming screen"
                    font.pixelSize: 22
                    font.weight: Font.Medium
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            // The card's cells ask for 12 more than its 260 hold; the caption, the one cell
            // that can give, keeps 12 of its height and draws past it.
            Rectangle {
                objectName: "stream_form_card"
                radius: 12
                color: Colours.surface
                BoxCell.min: 260
                BoxCell.max: 260

                BoxItem {
                    objectName: "stream_form_column"
                    anchors.fill: parent
                    orientation: Qt.Vertical
                    padding: 12
                    spacing: 8

                    PlainText {
                        objectName: "stream_form_caption"
                        text: "Screen mode"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    BoxItem {
                        objectName: "stream_size_row"
                        spacing: 8
                        BoxCell.min: 48
                        BoxCell.max: 48

                        SuggestionField {
                            objectName: "stream_width_field"
                            label: "Streaming screen width in pixels"
                            placeholder: "Width px"
                            suggestion: stream_page.width_suggestion
                            completion: stream_page.width_completion
                            check: FieldChecks.check_for(stream_page.error, "width")
                            text: stream_page.width_text
                            onEdited: (value) => {
                                if (!stream_page.win)
                                    return
                                stream_page.win.stream_width_text = value
                                stream_page.edited()
                            }
                        }
                        SuggestionField {
                            objectName: "stream_height_field"
                            label: "Streaming screen height in pixels"
                            placeholder: "Height px"
                            suggestion: stream_page.height_suggestion
                            completion: stream_page.height_completion
                            check: FieldChecks.check_for(stream_page.error, "height")
                            text: stream_page.height_text
                            onEdited: (value) => {
                                if (!stream_page.win)
                                    return
                                stream_page.win.stream_height_text = value
                                stream_page.edited()
                            }
                        }
                    }
                    BoxItem {
                        objectName: "stream_refresh_row"
                        spacing: 8
                        BoxCell.min: 48
                        BoxCell.max: 48

                        LineEdit {
                            objectName: "stream_diagonal_field"
                            decimal: true
                            value: stream_page.diagonal_text
                            label: "Streaming screen diagonal in inches"
                            placeholderText: "Diagonal in"
                            check: FieldChecks.check_for(stream_page.error, "diagonal")
                            BoxCell.min: 120
                            BoxCell.pref: 120
                            BoxCell.stretch: 1
                            onEdited: (value) => {
                                if (!stream_page.win)
                                    return
                                stream_page.win.stream_diagonal_text = value
                                stream_page.edited()
                            }
                        }
                        LineEdit {
                            objectName: "stream_refresh_field"
                            decimal: true
                            value: stream_page.refresh_text
                            label: "Streaming screen refresh rate in hertz"
                            placeholderText: "Refresh Hz"
                            check: FieldChecks.check_for(stream_page.error, "refresh")
                            BoxCell.min: 120
                            BoxCell.pref: 120
                            BoxCell.stretch: 1
                            onEdited: (value) => {
                                if (!stream_page.win)
                                    return
                                stream_page.win.stream_refresh_text = value
                                stream_page.edited()
                            }
                        }
                    }
                    BoxItem {
                        objectName: "stream_ratio_row"
                        spacing: 16
                        BoxCell.min: 48
                        BoxCell.max: 48

                        PlainText {
                            objectName: "stream_ratio_label"
                            text: "Screen ratio"
                            font.pixelSize: 14
                            verticalAlignment: Text.AlignVCenter
                            BoxCell.min: 132
                            BoxCell.max: 132
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        DropDownBox {
                            objectName: "stream_ratio_drop_down"
                            label: "Streaming screen physical aspect ratio"
                            model: ChoiceLists.aspect_ratio_choices
                            BoxCell.min: 0
                            BoxCell.stretch: 1
                            current_index: stream_page.ratio_index
                            onSelected: (index) => {
                                if (!stream_page.win)
                                    return
                                stream_page.win.stream_ratio_index = index
                                stream_page.edited()
                            }
                        }
                    }
                    BoxItem {
                        objectName: "stream_direction_row"
                        spacing: 16
                        BoxCell.min: 48
                        BoxCell.max: 48

                        PlainText {
                            objectName: "stream_direction_label"
                            text: "Direction"
                            font.pixelSize: 14
                            verticalAlignment: Text.AlignVCenter
                            BoxCell.min: 132
                            BoxCell.max: 132
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        DropDownBox {
                            objectName: "stream_direction_drop_down"
                            label: "Streaming screen orientation"
                            model: ChoiceLists.orientation_choices
                            BoxCell.min: 0
                            BoxCell.stretch: 1
                            current_index: stream_page.direction_index
                            onSelected: (index) => {
                                if (!stream_page.win)
                                    return
                                stream_page.win.stream_direction_index = index
                                stream_page.edited()
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "stream_status_box"
                radius: 12
                color: stream_page.has_error ? Colours.error_container : Colours.primary_container
                BoxCell.min: 76
                BoxCell.max: 76

                BoxItem {
                    objectName: "stream_status_column"
                    anchors.fill: parent
                    orientation: Qt.Vertical
                    alignment: BoxItem.Center
                    padding: 12
                    spacing: 3

                    PlainText {
                        objectName: "stream_status_heading"
                        text: stream_page.has_error ? "Check the values" : stream_page.title
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        color: stream_page.has_error ? Colours.on_error_container
                                                     : Colours.on_primary_container
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    PlainText {
                        objectName: "stream_status_message"
                        text: stream_page.has_error ? stream_page.error : stream_page.subtitle
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        color: stream_page.has_error ? Colours.on_error_container
                                                     : Colours.on_primary_container
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Item {
                objectName: "stream_page_filler"
                BoxCell.stretch: 1
            }

            ActionButton {
                objectName: "stream_save_button"
                text: "Save screen"
                label: "Save stream-only screen mode"
                enabled: !stream_page.has_error
                BoxCell.min: 48
                BoxCell.max: 48
                onClicked: stream_page.save()
            }
        }
    }
}
