// The group strip row: the tiles of the shown mapping groups in a clipped 304-wide viewport,
// then the 40 × 40 add-group button at x 312.
import QtQuick
import QuickAccess

BoxItem {
    id: strip

    // The main view, whose copies of the window's state the strip reads.
    required property Item view

    // Where the focus goes after a group was removed through its dialog: the removed group's
    // tile may be gone, so to the add-group button, or the view's pane while that is off.
    function focus_after_removal() {
        if (add_button.enabled)
            add_button.forceActiveFocus(Qt.OtherFocusReason)
        else
            strip.view.focus_pane()
    }

    spacing: 8

    Item {
        objectName: "tile_viewport"
        BoxCell.stretch: 1

        Item {
            objectName: "tile_clip"
            width: parent.width
            height: 40
            clip: true

            BoxItem {
                objectName: "tile_row"
                anchors.fill: parent
                spacing: 4

                // One tile per entry of the strip, each given its entry and its index.
                Repeater {
                    objectName: "group_tiles"
                    model: strip.view.group_strip_numbers
                    GroupTile {
                        required property int index
                        required property string modelData
                        objectName: "group_tile_" + index
                        view: strip.view
                        number_text: modelData
                        strip_slot: index
                        BoxCell.min: 96
                        BoxCell.max: 96
                        BoxCell.stretch: 1
                    }
                }
            }
        }
    }
    IconButton {
        id: add_button
        objectName: "add_group_button"
        icon: 0
        label: "Add mapping group"
        enabled: strip.view.can_add_group
        BoxCell.min: 40
        BoxCell.max: 40
        onClicked: strip.view.request_add_group()
    }
}
