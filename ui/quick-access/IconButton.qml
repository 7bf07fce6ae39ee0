// The square glyph button of the main view: a surface frame with an outline border, a state
// layer, the glyph `icon` names (see IconSlot) and nothing else. Return, Enter or Space while
// focused, a click (which focuses the button first) and the accessibility press all run
// `activate()`, which does nothing while the button is disabled; a disabled button also fades
// to 0.38, takes no focus and leaves the Tab chain.
import QtQuick
import "js/KeyActivation.js" as KeyActivation

FocusScope {
    id: button

    property int icon: -1
    property string label
    // What a screen reader says after the label; empty for most buttons.
    property string description
    // The attention card of the shared reference row draws its glyph without frame or border.
    property bool framed: true
    readonly property alias focused: scope.activeFocus

    signal clicked()

    function activate() {
        if (button.enabled)
            button.clicked()
    }
    function take_focus() {
        scope.forceActiveFocus(Qt.OtherFocusReason)
    }

    implicitWidth: 48
    implicitHeight: 48
    opacity: enabled ? 1 : 0.38

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 12
        color: button.framed ? Colours.surface : "transparent"
        border.width: button.framed ? 1 : 0
        border.color: Colours.outline
        // Read by the accessibility factory (control_accessibility.h).
        property Item accessible_control: button
        Accessible.role: Accessible.Button
        Accessible.name: button.label
        Accessible.description: button.description
        Accessible.onPressAction: button.activate()

        FocusRing {
            radius: 12
            shown: scope.activeFocus
        }
        IconSlot {
            icon: button.icon
            under: StateLayer {
                radius: 12
                pressed: touch.pressed
                focused: scope.activeFocus
                hovered: touch.containsMouse
            }
            over: FocusScope {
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
    }
}
