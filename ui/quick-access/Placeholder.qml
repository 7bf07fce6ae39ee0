// Marks the place of a part of the main view that is not built yet: an outlined box with the
// part's name, sized by whoever places it. It takes no input and has no accessible role.
import QtQuick
import QuickAccess

Rectangle {
    id: placeholder

    property string name

    color: "transparent"
    border.width: 1
    border.color: Colors.outline_variant
    radius: 4

    PlainText {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, placeholder.width - 4)
        text: placeholder.name
        font.pixelSize: 10
        opacity: 0.6
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
