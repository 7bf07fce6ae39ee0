// The raised action button of the run controls and of the pages' save actions: a shadow, a
// rounded fill, and a page button for its label, padded 24 on each side. Filled buttons take
// the primary colour, tonal ones the secondary container (both under the system accent); a
// disabled button draws its fill in the on-surface colour with the whole raised part at 0.12
// and its label at 0.38. `state_value` is 0 normal, 1 disabled, 2 checked.
import QtQuick
import QuickAccess

FocusScope {
    id: button

    property string text
    property string label: text
    property bool checked: false
    property bool tonal: false
    readonly property int state_value: !enabled ? 1 : checked ? 2 : 0
    readonly property alias focused: content.focused

    signal clicked()

    function activate() {
        if (button.enabled)
            button.clicked()
    }

    // Read by the accessibility factory (control_accessibility.h).
    property Item accessible_control: button

    implicitWidth: Math.max(40, content.implicitWidth)
    implicitHeight: 48
    Accessible.role: Accessible.Button
    Accessible.name: button.label
    Accessible.checkable: false
    Accessible.checked: button.checked
    Accessible.onPressAction: button.activate()

    Item {
        objectName: "action_button_elevation"
        anchors.fill: parent
        opacity: button.state_value === 1 ? 0.12 : 1

        // A soft level-one shadow from a few translucent rounded rectangles under the fill.
        // A disabled button lies flat: faded to 0.12 with its shadow, the shadow would show
        // through the fill. (A layer would fade them as one, but the software renderer leaves
        // a new layer empty until a later frame, so a first frame would miss the button.)
        Repeater {
            model: [{ grow: 0, drop: 1, alpha: 0.15 }, { grow: 1, drop: 1, alpha: 0.1 },
                    { grow: 2, drop: 2, alpha: 0.05 }]
            Rectangle {
                required property var modelData
                visible: button.state_value !== 1
                x: -modelData.grow
                y: modelData.drop - modelData.grow
                width: button.width + 2 * modelData.grow
                height: button.height + 2 * modelData.grow
                radius: 20 + modelData.grow
                color: Qt.rgba(0, 0, 0, modelData.alpha)
            }
        }
        Rectangle {
            objectName: "action_button_fill"
            anchors.fill: parent
            radius: 20
            color: button.state_value === 1 ? Colours.on_surface
                 : button.tonal ? Colours.secondary_container_accented : Colours.primary_accented
        }
    }
    PageButton {
        id: content
        focus: true
        anchors.fill: parent
        accessible: false
        text: button.text
        horizontal_padding: 24
        body_colour: "transparent"
        foreground: button.state_value === 1 ? Colours.on_surface
                  : button.tonal ? Colours.on_secondary_container : Colours.on_primary
        content_opacity: button.state_value === 1 ? 0.38 : 1
        onClicked: button.activate()
    }
}
