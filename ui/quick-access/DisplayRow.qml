// One card of the displays page: a display's name and pixel size, its diagonal with the aspect
// preset, its refresh rate, and a detail line with the size that results or the shell's
// objection. The row keeps nothing of its own: it shows its entry of `display_rows` (the model's
// roles), and each edit first writes the new value into that entry (the model replaces the row
// and reports only the changed roles, so the fields keep their focus and caret), then raises
// the page's row callback so that the shell checks it. A row whose page has gone writes and
// raises nothing.
import QtQuick
import QuickAccess
import "js/ChoiceLists.js" as ChoiceLists
import "js/FieldChecks.js" as FieldChecks

Rectangle {
    id: row

    // The entry, from the page's repeater.
    required property int index
    required property var model
    required property string source_text
    required property string edid_diagonal_text
    required property string size_text
    required property string problem_text
    required property string diagonal_text
    required property string refresh_text
    required property string display_name
    required property string resolution_text
    required property int aspect_index

    // The page that repeats the row: its `locked`, its row callbacks, and the place of its list.
    required property Item page

    readonly property int row_index: index
    readonly property bool locked: page ? page.locked : false
    readonly property string diagonal_label: display_name + " diagonal in inches"
    readonly property string refresh_label: display_name
                                            + " refresh rate in hertz; empty uses detected rate"
    readonly property string aspect_label: display_name + " physical aspect ratio"
    readonly property var aspect_choices: ChoiceLists.display_aspect_choices
    readonly property bool aspect_enabled: !locked && diagonal_field.text !== ""
    readonly property string aspect_value: aspect_drop_down.current_value
    readonly property bool aspect_popup_open: aspect_drop_down.popup_open
    // Where the row stands on the page, as the list is scrolled now.
    readonly property real page_y: {
        if (!page)
            return 0
        void page.list_scroll_y, void page.list_top, void row.y, void page.list_visible_height
        return row.mapToItem(page, 0, 0).y
    }
    readonly property real aspect_page_y: ViewRules.aspect_page_y(page_y)
    // The chevron spans 12 to 36 of the drop-down, which stands 52 below the row's top.
    readonly property bool chevron_shown: !page
        || (page_y + 52 + 12 >= page.list_top
            && page_y + 52 + 36 <= page.list_top + page.list_visible_height)
    readonly property real aspect_popup_y: ViewRules.aspect_popup_y(aspect_page_y, ViewRules.window_height)

    // An edit counts only while the page can still reach the window and its rows. (A page that
    // its window's page host closes runs no handler at all until it is deleted.)
    function reachable(): bool {
        return page !== null && page.win !== null
    }
    function diagonal_edited(text: string) {
        if (!reachable())
            return
        row.model.diagonal_text = text
        if (text === "")
            page.clear_row_value(row_index)
        else
            page.set_row_value(row_index, text, aspect_drop_down.current_index)
    }
    function refresh_edited(text: string) {
        if (!reachable())
            return
        row.model.refresh_text = text
        page.set_row_refresh(row_index, text)
    }
    function aspect_picked(picked: int) {
        if (!reachable())
            return
        if (row.aspect_index !== picked)
            row.model.aspect_index = picked
        page.set_row_value(row_index, diagonal_field.text, picked)
    }

    height: 184
    radius: 12
    color: Colours.surface

    BoxItem {
        anchors.fill: parent
        orientation: Qt.Vertical
        spacing: 4
        padding: 10

        BoxItem {
            orientation: Qt.Vertical
            spacing: 2
            BoxCell.min: 38
            BoxCell.max: 38

            PlainText {
                objectName: "display_name_text"
                text: row.display_name
                font.pixelSize: 16
                font.weight: Font.Medium
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                BoxCell.min: 20
                BoxCell.max: 20
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            PlainText {
                objectName: "resolution_text"
                text: row.resolution_text
                font.pixelSize: 12
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                BoxCell.min: 16
                BoxCell.max: 16
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        BoxItem {
            spacing: 8
            BoxCell.min: 48
            BoxCell.max: 48

            LineEdit {
                id: diagonal_field
                objectName: "diagonal_field"
                decimal: true
                value: row.diagonal_text
                label: row.diagonal_label
                placeholderText: row.edid_diagonal_text !== "" ? row.edid_diagonal_text : "Size"
                check: FieldChecks.check_for(row.problem_text, "diagonal")
                enabled: !row.locked
                BoxCell.min: 120
                BoxCell.stretch: 1
                onEdited: (value) => row.diagonal_edited(value)
            }
            PlainText {
                text: "in"
                font.pixelSize: 12
                verticalAlignment: Text.AlignVCenter
                BoxCell.min: 16
                BoxCell.max: 16
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // The software renderer does not clip path items to the list, so the chevron
            // would draw over the page's footer; the drop-down is left out of the drawing
            // while its chevron is not wholly inside the list's visible part (it still takes
            // the focus and the keys).
            Item {
                objectName: "aspect_drop_down_layer"
                opacity: row.chevron_shown ? 1 : 0
                BoxCell.min: 112
                BoxCell.max: 112

                DropDownBox {
                    id: aspect_drop_down
                    objectName: "aspect_drop_down"
                    width: parent.width
                    model: row.aspect_choices
                    label: row.aspect_label
                    enabled: row.aspect_enabled
                    popup_y: row.aspect_popup_y
                    current_index: row.aspect_index
                    onSelected: (index) => row.aspect_picked(index)
                }
            }
        }
        BoxItem {
            spacing: 8
            BoxCell.min: 48
            BoxCell.max: 48

            LineEdit {
                id: refresh_field
                objectName: "refresh_field"
                decimal: true
                value: row.refresh_text
                label: row.refresh_label
                placeholderText: row.source_text
                check: FieldChecks.check_for(row.problem_text, "refresh")
                enabled: !row.locked
                BoxCell.min: 120
                BoxCell.stretch: 1
                onEdited: (value) => row.refresh_edited(value)
            }
            PlainText {
                text: "Hz"
                font.pixelSize: 12
                verticalAlignment: Text.AlignVCenter
                BoxCell.min: 24
                BoxCell.max: 24
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        PlainText {
            objectName: "detail_text"
            text: ViewRules.display_row_detail_text(row.problem_text, row.diagonal_text,
                                                    row.edid_diagonal_text, row.size_text)
            color: row.problem_text !== "" ? Colours.error : Colours.on_surface
            font.pixelSize: 12
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            BoxCell.min: 16
            BoxCell.max: 16
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
