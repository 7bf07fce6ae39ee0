// The profile selector of the profile bar: a rounded face with "Profile -" and the active
// profile's name, and a chevron that points up while the profiles menu is open. A click, Return
// or Space while focused, or assistive technology's press raises `clicked`. While `takes_keys`
// is false (a profile operation is running) it takes no focus and no keys, but a click still
// raises `clicked`; the focus it lost that way comes back when the operation ends, if only the
// page's pane took it meanwhile. Its state layer shows hover and press, its ring the focus, and
// assistive technology reads it expanded while the menu is open.
import QtQuick
import QuickAccess
import "js/KeyActivation.js" as KeyActivation
import "js/Motion.js" as Motion

Item {
    id: selector

    property string text
    property bool profiles_menu_open: false
    property bool takes_keys: true
    readonly property string label: "Configuration profiles, current " + text
    readonly property alias focused: key_scope.activeFocus
    readonly property bool takes_focus: takes_keys
    readonly property bool expanded: profiles_menu_open
    readonly property color ink: profiles_menu_open ? Colours.on_primary_container
                                                    : Colours.on_surface

    signal clicked()

    function activate() {
        selector.clicked()
    }
    // While an operation runs the selector takes the focus only once it ends: false then.
    function take_focus(): bool {
        if (takes_keys)
            key_scope.forceActiveFocus(Qt.OtherFocusReason)
        else
            focus_taken = true
        return takes_keys
    }

    // Set while a running operation took the focus away.
    property bool focus_taken: false
    onTakes_keysChanged: {
        if (!takes_keys) {
            focus_taken = key_scope.activeFocus
        } else if (focus_taken) {
            focus_taken = false
            const held = Window.activeFocusItem
            if (held === null || !held.visible || held.objectName === "page_pane")
                take_focus()
        }
    }

    implicitWidth: 200
    implicitHeight: 56
    height: 56

    FocusScope {
        id: key_scope
        objectName: "profile_selector_keys"
        anchors.fill: parent
        enabled: selector.takes_keys
        activeFocusOnTab: true
        Keys.onPressed: (event) => KeyActivation.handle(event, selector.activate)
    }
    Rectangle {
        objectName: "profile_selector_face"
        anchors.fill: parent
        radius: 12
        color: selector.profiles_menu_open ? Colours.primary_container : Colours.container
        border.color: selector.profiles_menu_open ? Colours.strong : Colours.outline_variant
        border.width: selector.profiles_menu_open ? 2 : Colours.dark ? 0 : 1
        Behavior on color {
            ColorAnimation {
                duration: Motion.colour_ms
                easing.type: Easing.Bezier
                easing.bezierCurve: Motion.standard
            }
        }
        Behavior on border.color {
            ColorAnimation {
                duration: Motion.colour_ms
                easing.type: Easing.Bezier
                easing.bezierCurve: Motion.standard
            }
        }

        StateLayer {
            objectName: "profile_selector_layer"
            radius: 12
            pressed: touch.pressed
            focused: selector.focused
            hovered: touch.containsMouse
        }
        FocusRing {
            radius: 12
            shown: selector.focused
        }
        PathGlyph {
            objectName: "profile_selector_chevron"
            x: 166
            y: 19
            width: 18
            height: 18
            kind: selector.profiles_menu_open ? "chevron_up" : "chevron_down"
            fill: selector.ink
        }
        Row {
            x: 16
            width: selector.width - 58
            height: selector.height
            spacing: 4

            PlainText {
                id: caption
                objectName: "profile_selector_caption"
                text: "Profile -"
                height: parent.height
                width: Math.min(implicitWidth, parent.width)
                font.pixelSize: 16
                color: selector.ink
                opacity: 0.72
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            PlainText {
                objectName: "profile_selector_name"
                text: selector.text
                height: parent.height
                width: Math.max(0, parent.width - caption.width - parent.spacing)
                font.pixelSize: 16
                font.weight: Font.Medium
                color: selector.ink
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }
    // The touch area stays on while the key scope is off.
    Item {
        objectName: "profile_selector_touch"
        anchors.fill: parent
        // Read by the accessibility factory (control_accessibility.h): the selector's label,
        // focus and press.
        property Item accessible_control: selector
        Accessible.role: Accessible.Button
        Accessible.name: selector.label

        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                if (selector.takes_keys)
                    key_scope.forceActiveFocus(Qt.MouseFocusReason)
                selector.clicked()
            }
        }
    }
}
