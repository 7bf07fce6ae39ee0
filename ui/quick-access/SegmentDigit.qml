// One character of the frame-rate meter as a seven-segment digit in a 14 × 24 cell: each
// segment is lit in `lit_colour` or fully transparent, by the glyph `code` (0–9 the digits,
// 10 E, 11 r, 12 a dash, 13 n, 14 A; any other value is blank). The meter carries the
// accessible text; the digit has no role and takes no input.
import QtQuick
import QuickAccess

Item {
    id: digit

    property int code: -1
    property color lit_colour: Colours.strong

    implicitWidth: 14
    implicitHeight: 24

    // Segments a to g, in that order.
    Repeater {
        model: 7
        Rectangle {
            required property int index
            readonly property rect box: ViewRules.segment_rect(index)
            x: box.x
            y: box.y
            width: box.width
            height: box.height
            color: ViewRules.segment_lit(digit.code, index) ? digit.lit_colour : "transparent"
        }
    }
}
