// One button of a confirmation dialog's action pair: a pill with a caption and a hover, press
// and focus overlay, in the surface colours or, while `destructive`, the error container
// colours. It is a stop of the Tab chain (the dialog keeps Tab among its own stops), where
// Return or Space does what a click does; other keys, Escape among them, go on to the dialog.
// Assistive technology finds it by `label`, and its press does what a click does. 96 wide unless
// the dialog binds it.
import QtQuick
import "js/KeyActivation.js" as KeyActivation

Item {
    id: button

    property string text
    property string label: text
    property bool destructive: false
    readonly property color content_colour: destructive ? Colours.on_error_container
                                                        : Colours.on_surface
    readonly property bool focused: activeFocus

    signal clicked()

    function activate() {
        if (button.enabled && button.visible)
            button.clicked()
    }

    implicitWidth: 96
    implicitHeight: 48
    height: 48
    activeFocusOnTab: true
    Keys.onPressed: (event) => KeyActivation.handle(event, button.activate)

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: button.destructive ? Colours.error_container : Colours.surface

        StateLayer {
            radius: 20
            color: button.content_colour
            pressed: touch.pressed
            focused: button.activeFocus
            hovered: touch.containsMouse
        }
        FocusRing {
            radius: 20
            shown: button.activeFocus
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
            // Read by the accessibility factory (control_accessibility.h): its focus, the press
            // action `activate()`.
            property Item accessible_control: button
            Accessible.role: Accessible.Button
            Accessible.name: button.label
            onClicked: button.activate()
        }
    }
}
