// The manual reference page: the page the window shows while `current_page` is 3, where the
// user types the measurements of a reference display by hand. From the top: Back and the
// title, a scroll area with the card (width and height, which take the shell's suggestions;
// the diagonal with the aspect ratio; the orientation with the group's sizing strategy), the
// status box with the shell's verdict (84 high while there is an error, 64 otherwise; the
// scroll area gives the difference), and Save.
// The page keeps nothing of its own but its scroll position. The six values are the window's,
// linked both ways: each control shows the window's value, and a user's edit or pick writes it
// into the window first and then tells the shell. A field edit and an aspect ratio or
// orientation pick raise `edited` (the form changed); a sizing pick raises `strategy_changed`
// and then `edited`, so the group's strategy is checked at once. Every callback does nothing
// once the window is gone.
import QtQuick
import QtQuick.Controls.Basic
import QuickAccess
import "js/ChoiceLists.js" as ChoiceLists
import "js/FieldChecks.js" as FieldChecks
import "js/KeyActivation.js" as KeyActivation

FocusScope {
    id: manual_page
    objectName: "ManualReferencePage"

    required property QuickAccessWindowQt win

    // ---- Linked both ways: shown by the control that edits each, a user's edit written here ----

    readonly property string width_text: win ? win.reference_width_text : ""
    readonly property string height_text: win ? win.reference_height_text : ""
    readonly property string diagonal_text: win ? win.reference_diagonal_text : ""
    readonly property int ratio_index: win ? win.reference_ratio_index : 0
    readonly property int direction_index: win ? win.reference_direction_index : 0
    readonly property int strategy_index: win ? win.sizing_strategy_index : 0

    // ---- From the window (one way) ----

    readonly property string error: win ? win.config_error_text : ""
    readonly property string title: win ? win.manual_form_title : ""
    readonly property string subtitle: win ? win.manual_form_subtitle : ""
    readonly property bool config_invalid: win ? win.config_invalid : false
    readonly property bool savable: win ? win.geometry_savable : false
    readonly property bool stream_only: win ? win.stream_only_selected : false
    readonly property string width_suggestion: win ? win.reference_width_suggestion : ""
    readonly property string width_completion: win ? win.reference_width_completion : ""
    readonly property string height_suggestion: win ? win.reference_height_suggestion : ""
    readonly property string height_completion: win ? win.reference_height_completion : ""

    // Any text, blanks too, is an error.
    readonly property bool has_error: error !== ""
    readonly property real status_height: has_error ? 84 : 64

    // ---- Callbacks ----

    function back() { if (win) win.manual_reference_back() }
    function edited() { if (win) win.manual_reference_preset_picked() }
    function save() { if (win) win.save_manual_reference() }
    function strategy_changed() { if (win) win.manual_reference_edited() }

    function strategy_picked(index: int) {
        if (!win)
            return
        win.sizing_strategy_index = index
        strategy_changed()
        edited()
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
        title: "Manual reference"
    }

    // Escape that no control took goes back; every other key goes on.
    Keys.onPressed: (event) => {
        if (KeyActivation.isEscape(event)) {
            event.accepted = true
            manual_page.back()
        } else {
            event.accepted = false
        }
    }

    Rectangle {
        objectName: "manual_page_background"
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
            objectName: "manual_page_column"
            anchors.fill: parent
            orientation: Qt.Vertical
            padding: 16
            spacing: 8

            BoxItem {
                objectName: "manual_header_row"
                spacing: 8
                BoxCell.min: 48
                BoxCell.max: 48

                PageButton {
                    objectName: "manual_back_button"
                    text: "Back"
                    label: "Back to quick access"
                    BoxCell.min: 80
                    BoxCell.max: 80
                    onClicked: manual_page.back()
                }
                PlainText {
                    objectName: "manual_title"
                    text: "Manual reference"
                    font.pixelSize: 22
                    font.weight: Font.Medium
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            // The scroll area: the visible part is 12 smaller both ways, room for each 8 wide
            // bar; a bar shows only while the card does not fit.
            Item {
                id: scroll_area
                objectName: "manual_scroll_area"
                BoxCell.min: 50
                BoxCell.stretch: 1

                Flickable {
                    id: scroll
                    objectName: "manual_scroll"
                    width: Math.max(0, scroll_area.width - 12)
                    height: Math.max(0, scroll_area.height - 12)
                    clip: true
                    contentWidth: Math.max(width, card_column.widthInfo[2])
                    contentHeight: Math.max(height, 200)
                    boundsBehavior: Flickable.StopAtBounds
                    readonly property bool overflows_down: contentHeight > height
                    readonly property bool overflows_across: contentWidth > width

                    ScrollBar.vertical: ScrollBar {
                        objectName: "manual_vertical_bar"
                        parent: scroll_area
                        x: scroll.width
                        y: 0
                        width: 8
                        height: scroll.height
                        policy: scroll.overflows_down ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                        visible: scroll.overflows_down
                    }
                    ScrollBar.horizontal: ScrollBar {
                        objectName: "manual_horizontal_bar"
                        parent: scroll_area
                        x: 0
                        y: scroll.height
                        width: scroll.width
                        height: 8
                        policy: scroll.overflows_across ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                        visible: scroll.overflows_across
                    }

                    BoxItem {
                        objectName: "manual_scroll_content"
                        orientation: Qt.Vertical
                        spacing: 12
                        width: scroll.contentWidth
                        height: scroll.contentHeight

                        Rectangle {
                            objectName: "manual_form_card"
                            radius: 12
                            color: Colours.surface
                            BoxCell.min: 200
                            BoxCell.max: 200

                            BoxItem {
                                id: card_column
                                objectName: "manual_form_column"
                                anchors.fill: parent
                                orientation: Qt.Vertical
                                padding: 12
                                spacing: 4

                                PlainText {
                                    objectName: "manual_card_heading"
                                    text: "Reference display"
                                    font.pixelSize: 14
                                    font.weight: Font.Medium
                                    BoxCell.min: 20
                                    BoxCell.max: 20
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                                BoxItem {
                                    objectName: "manual_size_row"
                                    spacing: 8
                                    BoxCell.min: 48
                                    BoxCell.max: 48

                                    SuggestionField {
                                        objectName: "manual_width_field"
                                        label: "Reference display width in pixels"
                                        placeholder: "Width px"
                                        suggestion: manual_page.width_suggestion
                                        completion: manual_page.width_completion
                                        check: FieldChecks.check_for(manual_page.error, "width")
                                        text: manual_page.width_text
                                        onEdited: (value) => {
                                            if (!manual_page.win)
                                                return
                                            manual_page.win.reference_width_text = value
                                            manual_page.edited()
                                        }
                                    }
                                    SuggestionField {
                                        objectName: "manual_height_field"
                                        label: "Reference display height in pixels"
                                        placeholder: "Height px"
                                        suggestion: manual_page.height_suggestion
                                        completion: manual_page.height_completion
                                        check: FieldChecks.check_for(manual_page.error, "height")
                                        text: manual_page.height_text
                                        onEdited: (value) => {
                                            if (!manual_page.win)
                                                return
                                            manual_page.win.reference_height_text = value
                                            manual_page.edited()
                                        }
                                    }
                                }
                                BoxItem {
                                    objectName: "manual_diagonal_row"
                                    spacing: 8
                                    BoxCell.min: 48
                                    BoxCell.max: 48

                                    LineEdit {
                                        objectName: "manual_diagonal_field"
                                        decimal: true
                                        value: manual_page.diagonal_text
                                        label: "Reference display diagonal in inches"
                                        placeholderText: "Diagonal in"
                                        check: FieldChecks.check_for(manual_page.error,
                                                                     "diagonal")
                                        BoxCell.min: 120
                                        BoxCell.pref: 0
                                        BoxCell.stretch: 1
                                        onEdited: (value) => {
                                            if (!manual_page.win)
                                                return
                                            manual_page.win.reference_diagonal_text = value
                                            manual_page.edited()
                                        }
                                    }
                                    Item {
                                        objectName: "manual_ratio_choice"
                                        BoxCell.min: 0
                                        BoxCell.pref: 0
                                        BoxCell.stretch: 1

                                        DropDownBox {
                                            objectName: "manual_ratio_drop_down"
                                            width: parent.width
                                            label: "Reference display physical aspect ratio"
                                            model: ChoiceLists.aspect_ratio_choices
                                            current_index: manual_page.ratio_index
                                            onSelected: (index) => {
                                                if (!manual_page.win)
                                                    return
                                                manual_page.win.reference_ratio_index = index
                                                manual_page.edited()
                                            }
                                        }
                                    }
                                }
                                BoxItem {
                                    objectName: "manual_choice_row"
                                    spacing: 8
                                    BoxCell.min: 48
                                    BoxCell.max: 48

                                    Item {
                                        objectName: "manual_direction_choice"
                                        BoxCell.min: 0
                                        BoxCell.pref: 0
                                        BoxCell.stretch: 1

                                        DropDownBox {
                                            objectName: "manual_direction_drop_down"
                                            width: parent.width
                                            label: "Reference display orientation"
                                            model: ChoiceLists.orientation_choices
                                            current_index: manual_page.direction_index
                                            onSelected: (index) => {
                                                if (!manual_page.win)
                                                    return
                                                manual_page.win.reference_direction_index = index
                                                manual_page.edited()
                                            }
                                        }
                                    }
                                    Item {
                                        objectName: "manual_strategy_choice"
                                        BoxCell.min: 0
                                        BoxCell.pref: 0
                                        BoxCell.stretch: 1

                                        DropDownBox {
                                            objectName: "manual_strategy_drop_down"
                                            width: parent.width
                                            label: "Virtual display sizing strategy"
                                            model: ChoiceLists.sizing_strategy_choices
                                            current_index: manual_page.strategy_index
                                            onSelected: (index) =>
                                                            manual_page.strategy_picked(index)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "manual_status_box"
                radius: 12
                color: manual_page.has_error ? Colours.error_container : Colours.primary_container
                BoxCell.min: manual_page.status_height
                BoxCell.max: manual_page.status_height

                BoxItem {
                    objectName: "manual_status_column"
                    anchors.fill: parent
                    orientation: Qt.Vertical
                    alignment: BoxItem.Center
                    leftPadding: 12
                    rightPadding: 12
                    spacing: 2

                    PlainText {
                        objectName: "manual_status_heading"
                        text: manual_page.title
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        color: manual_page.has_error ? Colours.on_error_container
                                                     : Colours.on_primary_container
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    PlainText {
                        objectName: "manual_status_body"
                        text: manual_page.has_error ? manual_page.error : manual_page.subtitle
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        color: manual_page.has_error ? Colours.on_error_container
                                                     : Colours.on_primary_container
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            ActionButton {
                objectName: "manual_save_button"
                text: manual_page.stream_only ? "Save reference" : "Save plan"
                label: manual_page.stream_only ? "Save manual streaming reference display"
                                               : "Save planned virtual display geometry"
                enabled: manual_page.savable && !manual_page.config_invalid
                BoxCell.min: 48
                BoxCell.max: 48
                onClicked: manual_page.save()
            }
        }
    }
}
