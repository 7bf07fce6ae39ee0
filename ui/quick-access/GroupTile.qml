// One tile of the group strip, 96 × 40: the group's number on a badge, its name, and a remove
// control at the right end. A click selects the tile's group and the wheel steps the selection,
// both refused while the mapping is busy; the remove control asks for the group's removal (the
// window then shows its confirmation) while there are two groups or more and nothing runs. With
// one group the control is invisible and a click on it selects, as one while running does.
// Each part is a stop of the Tab chain while it acts (Return or Space while focused does what
// its click does, and its focus ring shows) and offers assistive technology one press action.
import QtQuick
import QuickAccess
import "js/KeyActivation.js" as KeyActivation
import "js/Motion.js" as Motion

Rectangle {
    id: tile

    // The main view, whose copies of the window's state the tile reads.
    required property Item view
    // The tile's entry of `group_strip_numbers` and its row in the three strip models.
    required property string number_text
    required property int strip_slot

    // The strip models arrive one by one; a row the indices do not have yet reads as group 0
    // for the selection and the labels.
    readonly property bool has_index: strip_slot >= 0
                                      && strip_slot < view.group_strip_indices.length
    readonly property int group_index: has_index ? view.group_strip_indices[strip_slot] : 0
    readonly property string group_name: strip_slot >= 0
                                         && strip_slot < view.group_strip_names.length
                                         ? view.group_strip_names[strip_slot] : ""
    readonly property bool selected: group_index === view.selected_group_index
    readonly property bool removable: view.group_count >= 2 && !view.mapping_running
                                      && !view.mapping_busy
    readonly property string open_label: "Open mapping group " + number_text + ", " + group_name
    readonly property string remove_label: "Remove mapping group " + number_text
    readonly property color ink: selected ? Colours.accent : Colours.on_surface

    implicitWidth: 96
    implicitHeight: 40
    radius: 12
    color: selected ? Colours.primary_container : Colours.surface

    // The touch areas sit in items of their own, whose enabled state assistive technology
    // reads (a mouse area's own flag only gates its events).
    Item {
        id: touch
        objectName: "group_tile_touch"
        anchors.fill: parent
        enabled: !tile.view.mapping_busy
        // Read by the accessibility factory (control_accessibility.h): a button whose press is
        // `activate()`.
        property Item accessible_control: touch
        readonly property string label: tile.open_label
        readonly property bool focused: activeFocus
        activeFocusOnTab: true
        Keys.onPressed: (event) => KeyActivation.handle(event, touch.activate)

        // Read when it happens, so a tile whose row has just arrived selects its own group.
        function activate() {
            if (!enabled)
                return
            const indices = tile.view.group_strip_indices
            tile.view.select_mapping_group(tile.strip_slot < indices.length
                                           ? indices[tile.strip_slot] : 0)
        }

        Accessible.role: Accessible.Button
        Accessible.name: label

        FocusRing {
            radius: 12
            shown: touch.activeFocus
        }
        MouseArea {
            anchors.fill: parent
            onClicked: touch.activate()
            onWheel: (wheel) => {
                const step = ViewRules.wheel_step(wheel.pixelDelta, wheel.angleDelta)
                wheel.accepted = step !== 0
                if (step !== 0)
                    tile.view.step_mapping_group(step)
            }
        }
    }
    Rectangle {
        objectName: "group_tile_badge"
        x: 4
        y: 6
        width: 28
        height: 28
        radius: 10
        color: Colours.strong

        PlainText {
            anchors.fill: parent
            text: tile.number_text
            color: Colours.badge_text
            font.family: "Bahnschrift"
            font.pixelSize: 16
            font.weight: 600
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
    }
    PlainText {
        objectName: "group_tile_name"
        x: 36
        width: 30
        height: 40
        text: tile.group_name
        color: tile.ink
        font.family: "Bahnschrift"
        font.pixelSize: 11
        font.weight: 600
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    Item {
        objectName: "group_tile_remove"
        x: 68
        width: 28
        height: 40
        opacity: tile.view.group_count < 2 ? 0
               : tile.view.mapping_running || tile.view.mapping_busy ? 0.38 : 1

        Rectangle {
            y: 6
            width: 28
            height: 28
            radius: 14
            color: tile.ink
            opacity: remove_touch.pressed ? 0.12 : remove_touch.containsMouse ? 0.08 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: Motion.state_layer_ms
                    easing.type: Easing.Bezier
                    easing.bezierCurve: Motion.standard
                }
            }
        }
        PathGlyph {
            kind: "close"
            x: 5
            y: 11
            width: 18
            height: 18
            fill: tile.ink
        }
        Item {
            id: remove_touch
            objectName: "group_tile_remove_touch"
            anchors.fill: parent
            enabled: tile.removable
            property Item accessible_control: remove_touch
            readonly property string label: tile.remove_label
            readonly property alias pressed: remove_area.pressed
            readonly property alias containsMouse: remove_area.containsMouse
            readonly property bool focused: activeFocus
            activeFocusOnTab: true
            Keys.onPressed: (event) => KeyActivation.handle(event, remove_touch.activate)

            // Only a group the indices name is asked for: a guessed 0 could remove another.
            function activate() {
                const indices = tile.view.group_strip_indices
                if (enabled && tile.view.group_count >= 2 && tile.strip_slot < indices.length
                        && tile.view.win)
                    tile.view.win.pending_remove_group = indices[tile.strip_slot]
            }

            Accessible.role: Accessible.Button
            Accessible.name: label

            FocusRing {
                anchors.fill: undefined
                y: 6
                width: 28
                height: 28
                radius: 14
                shown: remove_touch.activeFocus
            }
            MouseArea {
                id: remove_area
                anchors.fill: parent
                hoverEnabled: true
                onClicked: remove_touch.activate()
            }
        }
    }
}
