import QtQuick
import QtTest
import QuickAccess

UiTestCase {
    id: test
    name: "BoxItem"
    width: 400
    height: 600

    function named(box, name) {
        for (let i = 0; i < box.children.length; ++i) {
            if (box.children[i].objectName === name)
                return box.children[i]
        }
        return null
    }

    Component {
        id: header_row
        BoxItem {
            width: 352
            height: 48
            spacing: 8
            BoxItem {
                objectName: "title"
                orientation: Qt.Vertical
                alignment: BoxItem.Center
                spacing: 2
                BoxCell.stretch: 1
                Text { objectName: "name"; text: "ZAVO"; font.pixelSize: 22 }
                Text { text: "Display mapping"; font.pixelSize: 12 }
            }
            Item {
                objectName: "meter"
                height: 36
                BoxCell.min: 76
                BoxCell.max: 76
                BoxCell.fill: false
            }
        }
    }

    function test_a_nested_box_takes_the_room_a_fixed_cell_leaves() {
        const box = createTemporaryObject(header_row, test)
        tryCompare(box, "cells", [0, 268, 276, 76])
        const title = named(box, "title")
        const meter = named(box, "meter")
        compare(Qt.rect(title.x, title.y, title.width, title.height), Qt.rect(0, 0, 268, 48))
        compare(Qt.rect(meter.x, meter.y, meter.width, meter.height), Qt.rect(276, 0, 76, 36))
        // The title block centres its two texts, which take its width.
        const name = named(title, "name")
        tryCompare(name, "width", 268)
        const content = title.heightInfo[4]
        verify(content > 0 && content < 48, "preferred height " + content)
        fuzzyCompare(name.y, (48 - content) / 2, 0.001)
    }

    Component {
        id: save_pill
        BoxItem {
            width: 144
            height: 56
            Item { BoxCell.stretch: 1 }
            Item { objectName: "icon"; BoxCell.min: 36; BoxCell.max: 36; BoxCell.stretch: 1 }
            Item { BoxCell.stretch: 1 }
            Item { objectName: "text"; BoxCell.min: 36.5; BoxCell.max: 36.5; BoxCell.stretch: 1 }
            Item { BoxCell.stretch: 1 }
        }
    }

    function test_free_cells_share_the_rest_without_rounding() {
        const box = createTemporaryObject(save_pill, test)
        tryCompare(box.cells, "length", 10)
        fuzzyCompare(named(box, "icon").x, 23.8333, 0.001)
        fuzzyCompare(named(box, "text").x, 83.6667, 0.001)
        compare(named(box, "text").height, 56)
        compare(box.widthInfo.slice(2, 6), [72.5, 0, 72.5, 5])
    }

    Component {
        id: caption_row
        BoxItem {
            width: 352
            height: 20
            property bool card_shown: false
            property bool wide_present: false
            Text { objectName: "caption"; text: "Shared reference" }
            Loader {
                objectName: "card"
                active: parent.card_shown
                BoxCell.min: 24
                BoxCell.max: 24
                BoxCell.fill: false
                sourceComponent: Rectangle { implicitWidth: 24; implicitHeight: 24 }
            }
            Item { objectName: "hidden"; visible: false; BoxCell.min: 10; BoxCell.max: 10 }
            Item {
                BoxCell.present: parent.wide_present
                BoxCell.min: 50
                BoxCell.max: 50
            }
            Repeater {
                model: 2
                Item { BoxCell.min: 5; BoxCell.max: 5 }
            }
        }
    }

    function test_cells_come_and_go_with_their_parts() {
        const box = createTemporaryObject(caption_row, test)
        // The invisible item keeps its cell; the absent one and the empty loader have none.
        tryCompare(box, "cells", [0, 332, 332, 10, 342, 5, 347, 5])
        box.card_shown = true
        tryCompare(box, "cells", [0, 308, 308, 24, 332, 10, 342, 5, 347, 5])
        const card = named(box, "card")
        compare(Qt.size(card.item.width, card.item.height), Qt.size(24, 24))
        box.wide_present = true
        tryCompare(box, "cells", [0, 258, 258, 24, 282, 10, 292, 50, 342, 5, 347, 5])
        box.card_shown = false
        box.wide_present = false
        tryCompare(box, "cells", [0, 332, 332, 10, 342, 5, 347, 5])
    }

    Component {
        id: centred_row
        BoxItem {
            width: 240
            height: 48
            leftPadding: 12
            rightPadding: 12
            alignment: BoxItem.Center
            Text { objectName: "label"; text: "Map on login" }
        }
    }

    function test_a_content_change_lays_the_box_out_again() {
        const box = createTemporaryObject(centred_row, test)
        const label = named(box, "label")
        tryCompare(box.cells, "length", 2)
        fuzzyCompare(label.x, 12 + (216 - label.implicitWidth) / 2, 0.001)
        const before = label.implicitWidth
        label.text = "Map on login, every time"
        verify(label.implicitWidth > before)
        tryVerify(() => Math.abs(label.x - (12 + (216 - label.implicitWidth) / 2)) < 0.001)
        compare(label.width, label.implicitWidth)
    }
}
