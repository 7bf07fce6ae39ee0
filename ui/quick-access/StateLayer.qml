// The hover, press and focus overlay of an interactive part: 0.12 while pressed, else 0.12
// while focused (for parts that take focus), else 0.08 while hovered, else nothing; each change
// eases over 100 ms.
import QtQuick
import "js/Motion.js" as Motion

Rectangle {
    property bool pressed: false
    property bool focused: false
    property bool hovered: false

    anchors.fill: parent
    color: Colours.strong
    opacity: pressed || focused ? 0.12 : hovered ? 0.08 : 0

    Behavior on opacity {
        NumberAnimation {
            duration: Motion.state_layer_ms
            easing.type: Easing.Bezier
            easing.bezierCurve: Motion.standard
        }
    }
}
