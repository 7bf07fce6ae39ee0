// The display settings button: a wide outlined button with a gear that opens the system's
// display settings. It is a stop of the Tab chain, where Return or Space does what a click
// does, as does assistive technology's press. While the mapping is busy it fades to 0.38 and
// takes none of them.
import QtQuick
import QuickAccess
import "js/KeyActivation.js" as KeyActivation

Item {
    id: button

    property bool busy: false

    signal clicked()

    implicitHeight: 48
    opacity: busy ? 0.38 : 1

    Rectangle {
        objectName: "display_settings_frame"
        anchors.fill: parent
        radius: 20
        color: Colours.surface
        border.width: 1
        border.color: Colours.outline

        StateLayer {
            radius: 20
            pressed: touch.pressed
            hovered: touch.containsMouse
        }
        PathGlyph {
            objectName: "display_settings_gear"
            kind: "gear"
            x: (button.width - 22) / 2
            y: 13
            width: 22
            height: 22
        }
        // The touch area sits in an item of its own, whose enabled state assistive technology
        // reads (a mouse area's own flag only gates its events).
        Item {
            id: touch
            objectName: "display_settings_touch"
            anchors.fill: parent
            enabled: !button.busy
            readonly property alias pressed: area.pressed
            readonly property alias containsMouse: area.containsMouse
            readonly property bool focused: activeFocus
            activeFocusOnTab: true
            Keys.onPressed: (event) => KeyActivation.handle(event, touch.activate)
            // Read by the accessibility factory (control_accessibility.h): a button whose
            // press is the click.
            property Item accessible_control: touch
            readonly property string label: "Open Windows display settings"
            function activate() {
                if (enabled)
                    button.clicked()
            }
            Accessible.role: Accessible.Button
            Accessible.name: label

            FocusRing {
                radius: 20
                shown: touch.activeFocus
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                onClicked: touch.activate()
            }
        }
    }
}
