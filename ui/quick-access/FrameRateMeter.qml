// The frame rate of the selected group on three seven-segment digits (hundreds, tens, ones),
// or a three-letter code when there is no rate to show, with the same news as one accessible
// sentence. Everything follows its five inputs at once; nothing animates.
import QtQuick
import QuickAccess

Rectangle {
    id: meter

    property bool group_output_error: false
    property bool group_stream_only_output: false
    property bool mapping_running: false
    property bool frame_rate_known: false
    property int frame_rate: 0

    // The values the meter's rules read, the same the taskbar meter paints.
    property meterValues values
    values.frame_rate: frame_rate
    values.frame_rate_known: frame_rate_known
    values.mapping_running: mapping_running
    values.output_error: group_output_error
    values.stream_only_without_local_rate: group_stream_only_output

    readonly property color lit_colour: ViewRules.segment_colour(values, Theme.dark)

    // Nine at either end, three 14-wide digits four apart; 24 high with six above and below.
    implicitWidth: 68
    implicitHeight: 36
    color: "transparent"
    Accessible.role: Accessible.StaticText
    Accessible.name: ViewRules.meter_label(values)

    BoxItem {
        objectName: "digit_row"
        anchors.fill: parent
        leftPadding: 9
        rightPadding: 9
        topPadding: 6
        bottomPadding: 6
        spacing: 4
        alignment: BoxItem.Center

        Repeater {
            model: 3
            SegmentDigit {
                required property int index
                objectName: "digit_" + index
                BoxCell.min: 14
                BoxCell.max: 14
                code: ViewRules.frame_rate_glyph(index, meter.values)
                lit_colour: meter.lit_colour
            }
        }
    }
}
