// A text button of the launch intro: a rounded, outlined box with a wrapped label at its left
// and a hover and press overlay in the label's colour, in the surface colours or, with
// `accent`, the status container colours. It takes no focus and no keys; a click or assistive
// technology's press (it finds the button by its text) activates it.
import QtQuick
import QuickAccess

Rectangle {
    id: button

    property string text
    // Its name to assistive technology.
    readonly property string label: text
    property bool accent: false
    readonly property color content_colour: accent ? Colours.on_primary_container
                                                   : Colours.on_surface

    signal clicked()

    function activate() {
        if (button.enabled)
            button.clicked()
    }

    radius: 12
    color: accent ? Colours.primary_container : Colours.surface
    border.width: 1
    border.color: Colours.outline

    StateLayer {
        objectName: "intro_button_layer"
        radius: 12
        color: button.content_colour
        pressed: touch.pressed
        hovered: touch.containsMouse
    }
    PlainText {
        objectName: "intro_button_label"
        x: 14
        y: 8
        width: button.width - 28
        height: button.height - 16
        text: button.text
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: button.content_colour
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
    }
    MouseArea {
        id: touch
        objectName: "intro_button_touch"
        anchors.fill: parent
        hoverEnabled: true
        // Read by the accessibility factory (control_accessibility.h): no focus, the press
        // action `activate()`.
        property Item accessible_control: button
        Accessible.role: Accessible.Button
        Accessible.focusable: false
        Accessible.name: button.text
        onClicked: button.activate()
    }
}
