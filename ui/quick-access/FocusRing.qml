// The keyboard focus mark of a control, drawn over its state layer: a 2 px ring in the colour
// of an open drop-down's border, which stands out from every surface the window draws (the
// state layer alone barely changes a filled button). Set `radius` to the control's corners.
import QtQuick

Rectangle {
    property bool shown: false

    anchors.fill: parent
    color: "transparent"
    border.width: 2
    border.color: Colours.strong
    visible: shown
}
