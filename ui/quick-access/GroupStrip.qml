// The group strip row: the tiles of the shown mapping groups in a clipped 304-wide viewport,
// then the 40 × 40 add-group button at x 312.
import QtQuick
import QuickAccess

SpecBox {
    id: strip

    // The main view, whose copies of the window's state the strip reads.
    required property Item view

    spacing: 8

    Item {
        objectName: "tile_viewport"
        Spec.stretch: 1

        Item {
            objectName: "tile_clip"
            width: parent.width
            height: 40
            clip: true

            SpecBox {
                objectName: "tile_row"
                anchors.fill: parent
                spacing: 4

                // One tile per entry of the strip, each given its entry and its index.
                Repeater {
                    objectName: "group_tiles"
                    model: strip.view.group_strip_numbers
                    Placeholder {
                        required property int index
                        required property string modelData
                        objectName: "group_tile_" + index
                        name: "Group " + modelData
                        Spec.min: 96
                        Spec.max: 96
                        Spec.stretch: 1
                    }
                }
            }
        }
    }
    Placeholder {
        objectName: "add_group_button"
        name: "+"
        Spec.min: 40
        Spec.max: 40
    }
}
