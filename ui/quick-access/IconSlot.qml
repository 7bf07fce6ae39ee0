// The place in a button where its glyph shows: the layer under the glyph (`under`), the glyph
// that `icon` names (0 add, 1 refresh, 2 tune, 3 edit, 4 more, 5 grid; any other value none),
// centred in the host, and the layer over it (`over`). Both layers fill the host.
import QtQuick
import "js/GlyphPaths.js" as GlyphPaths

Item {
    id: slot

    property int icon: -1
    property alias under: under_layer.data
    property alias over: over_layer.data

    anchors.fill: parent

    Item {
        id: under_layer
        objectName: "icon_slot_under"
        anchors.fill: parent
    }
    Repeater {
        model: GlyphPaths.slot_kinds
        Loader {
            id: site
            required property int index
            required property string modelData
            active: slot.icon === site.index
            x: (slot.width - width) / 2
            y: (slot.height - height) / 2
            width: GlyphPaths.item_size(site.modelData)
            height: width
            sourceComponent: PathGlyph {
                kind: site.modelData
            }
        }
    }
    Item {
        id: over_layer
        objectName: "icon_slot_over"
        anchors.fill: parent
    }
}
