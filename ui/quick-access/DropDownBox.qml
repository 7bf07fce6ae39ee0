// The window's closed choice control: the option at `current_index` in a framed field with a
// chevron, and a popup list of `model` (rows 48 high, at most five shown, scrolling beyond).
// The closed field shows the entry of `field_model` (by default `model`) at `current_index`, so
// a list of long labels can go with short ones in the field. Rows and list are drawn in the
// window's colours: the current row under a 0.12 state layer, a hovered one under 0.08, inside
// the list's border. Each row answers assistive technology
// with its option text, and the current row holds the focus, so moving through the list
// announces each option; the open list is a list named by `label`, with the bounds it draws.
// The box shows the `current_index` it is given and never writes it: a pick, with the pointer
// or the keys, raises `selected(index)` once, and the use writes its own value, which comes back
// as `current_index`, so a later change of that value (a reload, a revert) shows as well. An
// index outside the list shows an empty field. Up and Down while focused move within the ends
// (at an end the row stays and `selected` is still raised), Return opens the list, and Escape in
// the open list closes only the list. Every option text is shown as it stands.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import "js/Motion.js" as Motion

FocusScope {
    id: box

    property var model: []
    property var field_model: model
    property int current_index: -1
    property string label
    readonly property int count: model ? model.length : 0
    readonly property int field_count: field_model ? field_model.length : 0
    readonly property string current_value: current_index >= 0 && current_index < field_count
                                            ? String(field_model[current_index]) : ""
    readonly property bool popup_open: popup.opened
    readonly property alias focused: scope.activeFocus
    // Where the list opens, from the top of the box.
    property real popup_y: height

    signal selected(int index)

    function pick(index: int) {
        selected(index)
    }
    function open() {
        if (box.enabled && box.count > 0)
            popup.open()
    }
    function close() {
        popup.close()
    }

    implicitWidth: 144
    implicitHeight: 48
    height: 48
    opacity: enabled ? 1 : 0.38
    onEnabledChanged: if (!enabled) popup.close()

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 8
        color: touch.pressed || touch.containsMouse ? Colours.surface : Colours.page
        border.width: scope.activeFocus || popup.visible ? 2 : 1
        border.color: scope.activeFocus || popup.visible ? Colours.strong : Colours.outline
        // Read by the accessibility factory (control_accessibility.h): the value, expandable,
        // expanded while the list is open, and the expand action.
        property Item accessible_control: box
        Accessible.role: Accessible.ComboBox
        Accessible.name: box.label

        Behavior on color {
            ColorAnimation {
                duration: Motion.field_background_ms
                easing.type: Easing.Bezier
                easing.bezierCurve: Motion.standard
            }
        }

        PlainText {
            objectName: "drop_down_value"
            x: 16
            width: Math.max(0, box.width - 52)
            height: 48
            text: box.current_value
            font.pixelSize: 16
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        Shape {
            x: box.width - 36
            y: 12
            width: 24
            height: 24
            ShapePath {
                fillColor: "transparent"
                strokeColor: Colours.on_surface
                strokeWidth: 2.5
                startX: 7
                startY: 9.5
                PathLine { x: 12; y: 14.5 }
                PathLine { x: 17; y: 9.5 }
            }
        }
        FocusScope {
            id: scope
            focus: true
            anchors.fill: parent
            activeFocusOnTab: true
            Keys.onPressed: (event) => {
                if (box.count === 0) {
                    event.accepted = false
                } else if (event.key === Qt.Key_Up) {
                    event.accepted = true
                    box.pick(Math.max(box.current_index - 1, 0))
                } else if (event.key === Qt.Key_Down) {
                    event.accepted = true
                    box.pick(Math.min(box.current_index + 1, box.count - 1))
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true
                    box.open()
                } else {
                    event.accepted = false
                }
            }

            MouseArea {
                id: touch
                anchors.fill: parent
                hoverEnabled: true
                enabled: box.count > 0
                onClicked: {
                    scope.forceActiveFocus(Qt.MouseFocusReason)
                    box.open()
                }
            }
        }
    }

    // The list's own key moves change its current row; the box's index comes back each time the
    // list opens.
    Binding {
        target: list
        property: "currentIndex"
        value: box.current_index
        when: popup.visible
        restoreMode: Binding.RestoreNone
    }

    Popup {
        id: popup
        objectName: "drop_down_popup"
        y: box.popup_y
        width: box.width
        // Not from the list's own height: a popup reading its content item's id here crashes
        // the 6.4 object creator. The rows sit inside the border, with a 1 px gap to its
        // rounded corners.
        height: Math.min(box.count, 5) * 48 + 2 * padding
        padding: 2
        focus: true
        onOpened: list.forceActiveFocus()
        onClosed: if (box.enabled) scope.forceActiveFocus()

        background: Rectangle {
            color: Colours.surface
            border.width: 1
            border.color: Colours.outline
            radius: 4
        }
        contentItem: ListView {
            id: list
            objectName: "drop_down_list"
            clip: true
            model: box.count
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationWraps: false
            highlightMoveDuration: 0
            ScrollIndicator.vertical: ScrollIndicator {}
            // Assistive technology sees the open list as a list named after its drop-down, over
            // the rows it draws, in place of the popup's own item: that one is an unnamed dialog,
            // whose bounds in window coordinates the accessibility bridge reports from the
            // window's corner to the list's far corner. (The popup takes no attached
            // accessibility of its own; the item that holds the list does.)
            Accessible.role: Accessible.List
            Accessible.name: box.label
            Component.onCompleted: list.parent.Accessible.ignored = true
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Escape) {
                    event.accepted = true
                    popup.close()
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                           || event.text === " ") {
                    event.accepted = true
                    list.choose(list.currentIndex)
                } else {
                    event.accepted = false
                }
            }
            function choose(index: int) {
                popup.close()
                if (index >= 0 && index < box.count)
                    box.pick(index)
            }

            delegate: ItemDelegate {
                id: row
                required property int index
                readonly property string option: String(box.model[row.index])
                width: ListView.view.width
                height: 48
                highlighted: ListView.isCurrentItem
                focus: ListView.isCurrentItem
                Accessible.name: row.option
                background: Rectangle {
                    color: Colours.surface
                    StateLayer {
                        objectName: "drop_down_row_layer"
                        pressed: row.down
                        focused: row.highlighted
                        hovered: row.hovered
                    }
                }
                contentItem: PlainText {
                    text: row.option
                    font.pixelSize: 16
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                onClicked: list.choose(row.index)
            }
        }
    }
}
