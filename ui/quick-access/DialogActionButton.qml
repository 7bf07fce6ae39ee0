// One button of a confirmation dialog's action pair: a pill with a caption and a hover and
// press overlay, in the surface colours or, while `destructive`, the error container colours.
// It takes no focus and no keys (the dialog handles Escape); assistive technology finds it by
// `label`, and its press does what a click does. 96 wide unless the dialog binds it.
import QtQuick

Item {
    id: button

    property string text
    property string label
    property bool destructive: false
    readonly property color content_colour: destructive ? Colours.on_error_container
                                                        : Colours.on_surface

    signal clicked()

    function activate() {
        if (button.enabled)
            button.clicked()
    }

    implicitWidth: 96
    implicitHeight: 48
    height: 48

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: button.destructive ? Colours.error_container : Colours.surface

        StateLayer {
            radius: 20
            color: button.content_colour
            pressed: touch.pressed
            hovered: touch.containsMouse
        }
        PlainText {
            anchors.fill: parent
            text: button.text
            font.pixelSize: 14
            font.weight: Font.Medium
            color: button.content_colour
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            // Read by the accessibility factory (control_accessibility.h): no focus, the press
            // action `activate()`.
            property Item accessible_control: button
            Accessible.role: Accessible.Button
            Accessible.focusable: false
            Accessible.name: button.label
            onClicked: button.activate()
        }
    }
}
