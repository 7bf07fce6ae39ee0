// One configuration profile in the profiles menu, 240 × 48: a check mark and a filled face on
// the active profile's row, the name, and a rename and a delete control at the right end. A
// click on the left 152 switches to the profile (straight away while no mapping runs, after the
// profile dialog's confirmation while one does; nothing for the active profile); rename and
// delete open the profile dialog. Every action closes the menu first. While a profile operation
// runs the row is dimmed and takes no input. Each of the three controls is a stop of the Tab
// chain, where Return or Space does what its click does; assistive technology finds them by
// their labels, and each one's press action does the same.
import QtQuick
import QuickAccess
import "js/KeyActivation.js" as KeyActivation
import "js/Motion.js" as Motion

Item {
    id: row

    // The main view, whose copies of the window's state and whose menu and dialog state the row
    // reads and writes.
    required property Item view
    required property string profile_name
    required property int row_index

    // Whole texts, byte for byte: "Work" is not the profile "work".
    readonly property bool is_current: profile_name === view.current_profile_name
    readonly property bool busy: view.profile_action_busy
    readonly property string switch_label: (is_current ? "Current profile " : "Switch to profile ")
                                           + profile_name
    readonly property string rename_label: "Rename profile " + profile_name
    readonly property string delete_label: "Delete profile " + profile_name
    readonly property color ink: is_current ? Colours.on_primary_container : Colours.on_surface

    function request_switch() {
        view.profiles_menu_open = false
        if (profile_name === view.current_profile_name)
            return
        if (view.mapping_running) {
            view.profile_action_target = profile_name
            view.profile_action_mode = ProfileAction.Switch
        } else {
            view.switch_profile(profile_name)
        }
    }
    function request_rename() {
        view.profiles_menu_open = false
        view.profile_action_target = profile_name
        view.profile_name_input = profile_name
        view.profile_name_error = ""
        view.profile_action_mode = ProfileAction.Rename
    }
    function take_focus() {
        switch_touch.forceActiveFocus(Qt.OtherFocusReason)
    }
    function request_delete() {
        view.profiles_menu_open = false
        view.profile_action_target = profile_name
        view.profile_action_mode = ProfileAction.Delete
    }

    implicitWidth: 240
    implicitHeight: 48
    opacity: busy ? 0.38 : 1

    component Eased: ColorAnimation {
        duration: Motion.state_layer_ms
        easing.type: Easing.Bezier
        easing.bezierCurve: Motion.standard
    }

    // A control of the row: a plain item holding the mouse area, so that its enabled state is
    // the one assistive technology reads (a mouse area's own flag only gates its events).
    component Touch: Item {
        id: touch
        property string label
        property alias ring_radius: ring.radius
        readonly property alias pressed: area.pressed
        readonly property alias containsMouse: area.containsMouse
        readonly property bool focused: activeFocus
        signal clicked()

        activeFocusOnTab: true
        Keys.onPressed: (event) => KeyActivation.handle(event, touch.activate)

        // The click, and the accessibility press (read by the factory, control_accessibility.h).
        function activate() {
            if (enabled)
                clicked()
        }
        property Item accessible_control: touch
        Accessible.role: Accessible.Button
        Accessible.name: label

        FocusRing {
            id: ring
            radius: 8
            shown: touch.activeFocus
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: touch.activate()
        }
    }

    Rectangle {
        objectName: "profile_row_face"
        anchors.fill: parent
        radius: 8
        color: row.is_current ? Colours.primary_container
                              : switch_touch.containsMouse ? Colours.surface : "transparent"
        Behavior on color { Eased {} }

        Loader {
            objectName: "profile_row_check_site"
            active: row.is_current
            x: 12
            y: 14
            width: 20
            height: 20
            sourceComponent: PathGlyph {
                objectName: "profile_row_check"
                kind: "check"
                fill: Colours.on_primary_container
            }
        }
        PlainText {
            objectName: "profile_row_name"
            x: 40
            width: 112
            height: 48
            text: row.profile_name
            font.pixelSize: 16
            font.weight: row.is_current ? Font.Medium : Font.Normal
            color: row.ink
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.ignored: true
            Behavior on color { Eased {} }
        }
        // Ends where the rename control starts, so hovering a control leaves the row unlit.
        Touch {
            id: switch_touch
            objectName: "profile_row_switch"
            width: 152
            height: 48
            label: row.switch_label
            enabled: !row.busy
            onClicked: row.request_switch()
        }
        Item {
            objectName: "profile_row_rename_control"
            x: 152
            width: 44
            height: 48

            StateLayer {
                objectName: "profile_row_rename_layer"
                radius: 999
                color: Colours.on_surface
                pressed: rename_touch.pressed
                hovered: rename_touch.containsMouse
            }
            PathGlyph {
                objectName: "profile_row_pencil"
                x: 12
                y: 14
                width: 20
                height: 20
                kind: "edit"
                fill: row.ink
                Behavior on fill { Eased {} }
            }
            Touch {
                id: rename_touch
                objectName: "profile_row_rename"
                anchors.fill: parent
                label: row.rename_label
                ring_radius: 22
                enabled: !row.busy
                onClicked: row.request_rename()
            }
        }
        Item {
            objectName: "profile_row_delete_control"
            x: 196
            width: 44
            height: 48

            StateLayer {
                objectName: "profile_row_delete_layer"
                radius: 999
                color: Colours.error
                pressed: delete_touch.pressed
                hovered: delete_touch.containsMouse
            }
            PathGlyph {
                objectName: "profile_row_bin"
                x: 12
                y: 14
                width: 20
                height: 20
                kind: "bin"
                fill: Colours.error
            }
            Touch {
                id: delete_touch
                objectName: "profile_row_delete"
                anchors.fill: parent
                label: row.delete_label
                ring_radius: 22
                enabled: !row.busy
                onClicked: row.request_delete()
            }
        }
    }
}
