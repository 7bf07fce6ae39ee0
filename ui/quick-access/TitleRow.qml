// The main view's title row: the product name over "Display mapping" on the left, the
// frame-rate meter of the selected group on the right, 76 × 36 at the top of the 48-high row.
import QtQuick
import QuickAccess

BoxItem {
    id: row

    // The main view, whose copies of the window's state the meter reads.
    required property Item view

    spacing: 8

    BoxItem {
        objectName: "title_block"
        orientation: Qt.Vertical
        alignment: BoxItem.Center
        spacing: 2
        BoxCell.stretch: 1

        PlainText {
            objectName: "title"
            text: "ZAVO"
            font.pixelSize: 22
            font.weight: Font.Medium
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PlainText {
            objectName: "subtitle"
            text: "Display mapping"
            font.pixelSize: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    FrameRateMeter {
        objectName: "frame_rate_meter"
        height: 36
        BoxCell.min: 76
        BoxCell.max: 76
        BoxCell.fill: false
        group_output_error: row.view.group_output_error
        group_stream_only_output: row.view.group_stream_only_output
        mapping_running: row.view.mapping_running
        frame_rate_known: row.view.frame_rate_known
        frame_rate: row.view.frame_rate
    }
}
