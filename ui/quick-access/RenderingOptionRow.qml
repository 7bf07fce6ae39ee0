// One line of the rendering page's options card: a title over a description on the left and a
// switch on the right, 88 high. The row shows the `checked` it is given and never writes it. The
// whole row is one toggle: a click anywhere on it (which focuses it first), Space or Return
// while it has the focus, or the accessibility toggle raises `toggled(checked)` once with the
// flipped state, and the use writes its own value, which comes back as `checked`; a change of
// `checked` moves the knob and raises nothing. While not `enabled` the row takes no click, key
// or focus, shows no highlight, and its texts and switch are drawn at 0.38.
import QtQuick
import QuickAccess
import "js/KeyActivation.js" as KeyActivation
import "js/Motion.js" as Motion

Rectangle {
    id: row

    property bool checked: false
    property string title
    property string description
    property real row_width
    // The knob: a 16 circle at (8, 8) while off, a 24 circle at (24, 4) while on; both values
    // ease over 100 ms, the colours change at once.
    property real knob_size: checked ? 24 : 16
    property real knob_x: checked ? 24 : 8
    readonly property real content_opacity: enabled ? 1 : 0.38
    readonly property alias focused: scope.activeFocus
    readonly property alias pressed: touch.pressed
    readonly property alias hovered: touch.containsMouse

    signal toggled(bool checked)

    // The accessibility toggle: only while the row is enabled, and the focus stays where it is.
    function toggle() {
        if (row.enabled)
            row.flip()
    }
    function flip() {
        row.toggled(!row.checked)
    }

    Behavior on knob_size {
        NumberAnimation {
            duration: Motion.state_layer_ms
            easing.type: Easing.Bezier
            easing.bezierCurve: Motion.standard
        }
    }
    Behavior on knob_x {
        NumberAnimation {
            duration: Motion.state_layer_ms
            easing.type: Easing.Bezier
            easing.bezierCurve: Motion.standard
        }
    }

    width: row_width
    height: 88
    color: "transparent"

    // Read by the accessibility factory (control_accessibility.h), which answers the row as a
    // checkable check box (the toolkit has no switch role) whose toggle action is `toggle()`.
    property Item accessible_control: row
    readonly property string label: title
    Accessible.role: Accessible.CheckBox
    Accessible.name: row.title
    Accessible.description: row.description

    StateLayer {
        objectName: "rendering_row_highlight"
        radius: 12
        color: Colours.on_surface
        pressed: row.enabled && touch.pressed
        focused: row.enabled && scope.activeFocus
        hovered: row.enabled && touch.containsMouse
    }
    FocusRing {
        radius: 12
        shown: row.enabled && scope.activeFocus
    }

    BoxItem {
        objectName: "rendering_row_texts"
        x: 16
        width: row.row_width - 100
        height: 88
        orientation: Qt.Vertical
        spacing: 4
        alignment: BoxItem.Center

        PlainText {
            objectName: "rendering_row_title"
            text: row.title
            font.pixelSize: 16
            font.weight: Font.Medium
            wrapMode: Text.WordWrap
            opacity: row.content_opacity
            Accessible.ignored: true
        }
        PlainText {
            objectName: "rendering_row_description"
            text: row.description
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            opacity: row.content_opacity
            Accessible.ignored: true
        }
    }

    Item {
        objectName: "rendering_row_switch"
        x: row.row_width - 68
        y: 28
        width: 52
        height: 32
        opacity: row.content_opacity

        Rectangle {
            objectName: "rendering_row_track"
            anchors.fill: parent
            radius: 16
            border.width: 2
            color: row.checked ? Colours.strong : Colours.page
            border.color: row.checked ? Colours.strong : Colours.outline

            Rectangle {
                objectName: "rendering_row_knob"
                x: row.knob_x
                y: (32 - row.knob_size) / 2
                width: row.knob_size
                height: row.knob_size
                radius: row.knob_size / 2
                color: row.checked ? (Colours.dark ? "#343236" : "#FFFFFF") : Colours.outline
            }
        }
    }

    FocusScope {
        id: scope
        objectName: "rendering_row_scope"
        anchors.fill: parent
        activeFocusOnTab: true
        Keys.onPressed: (event) => KeyActivation.handle(event, row.flip)

        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                scope.forceActiveFocus(Qt.MouseFocusReason)
                row.flip()
            }
        }
    }
}
