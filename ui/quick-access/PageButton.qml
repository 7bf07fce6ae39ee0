// The window's shared push button: a body, a state layer and a content row of an optional icon
// and an optional label, 5 px free above and below. The icon part exists while `icon` has a
// natural size with neither side 0, the label part while `text` is not empty (one space is
// text). Return, Enter or Space while focused, a click (which focuses the button first) and the
// accessibility press run `activate()`, which raises `clicked` only while the button is enabled.
import QtQuick
import QtQuick.Controls.impl
import QuickAccess
import "js/KeyActivation.js" as KeyActivation
import "js/Motion.js" as Motion

FocusScope {
    id: button

    property url icon
    property real icon_size: 24
    property bool tint_icon: false
    property string text
    property string label: text
    property color foreground: Colours.on_surface
    property real content_opacity: enabled ? 1 : 0.38
    property color body_colour: Colours.surface
    property color layer_colour: Colours.on_surface
    property real horizontal_padding: 16
    // False where the button is part of a control that answers assistive technology itself.
    property bool accessible: true
    readonly property alias focused: scope.activeFocus
    readonly property alias pressed: touch.pressed
    readonly property alias hovered: touch.containsMouse

    signal clicked()

    function activate() {
        if (button.enabled)
            button.clicked()
    }

    // Read by the accessibility factory (control_accessibility.h).
    property Item accessible_control: button

    implicitWidth: content.implicitWidth
    implicitHeight: 48
    Accessible.role: Accessible.Button
    Accessible.name: button.label
    Accessible.ignored: !button.accessible
    Accessible.onPressAction: button.activate()

    // Only asks the image for its natural size, which decides whether the icon part exists.
    // Icons stay out of the shared pixmap cache: the software renderer's textures of cached
    // pixmaps are never freed at exit, and they are small and few.
    Image {
        id: natural_size
        source: button.icon
        cache: false
        visible: false
    }

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: button.body_colour
    }
    StateLayer {
        radius: 20
        color: button.layer_colour
        pressed: touch.pressed
        focused: scope.activeFocus
        hovered: touch.containsMouse
    }
    FocusRing {
        radius: 20
        shown: scope.activeFocus
    }
    BoxItem {
        id: content
        anchors.fill: parent
        alignment: BoxItem.Center
        leftPadding: button.horizontal_padding
        rightPadding: button.horizontal_padding
        topPadding: 5
        bottomPadding: 5

        Loader {
            objectName: "page_button_icon"
            active: natural_size.implicitWidth !== 0 && natural_size.implicitHeight !== 0
            BoxCell.min: button.icon_size
            BoxCell.max: button.icon_size
            sourceComponent: Item {
                opacity: button.content_opacity
                IconImage {
                    width: button.icon_size
                    height: parent.height
                    source: button.icon
                    cache: false
                    sourceSize.height: height
                    fillMode: Image.PreserveAspectFit
                    color: button.tint_icon ? button.foreground : "transparent"
                }
            }
        }
        Loader {
            objectName: "page_button_label"
            active: button.text.length > 0
            BoxCell.stretch: 1
            sourceComponent: Item {
                implicitWidth: label_text.implicitWidth
                implicitHeight: label_text.implicitHeight
                opacity: button.content_opacity
                PlainText {
                    id: label_text
                    anchors.fill: parent
                    text: button.text
                    font.weight: Font.Medium
                    color: button.foreground
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    Behavior on color {
                        ColorAnimation {
                            duration: Motion.label_colour_ms
                            easing.type: Easing.Bezier
                            easing.bezierCurve: Motion.label
                        }
                    }
                }
            }
        }
    }
    FocusScope {
        id: scope
        focus: true
        anchors.fill: parent
        activeFocusOnTab: true
        Keys.onPressed: (event) => KeyActivation.handle(event, button.activate)

        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                scope.forceActiveFocus(Qt.MouseFocusReason)
                button.activate()
            }
        }
    }
}
