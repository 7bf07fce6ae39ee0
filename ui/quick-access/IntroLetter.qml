// One red letter of the launch intro: the glyph three times, centred on one point, the front
// glyph over two larger, translucent glow copies. Each copy reads as the glyph to assistive
// technology.
import QtQuick
import QuickAccess

Item {
    id: letter

    property string glyph

    width: 60
    height: 96
    implicitWidth: front.implicitWidth
    implicitHeight: front.implicitHeight

    component Layer: PlainText {
        text: letter.glyph
        font.family: "Segoe UI"
        font.weight: Font.ExtraBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: letter.glyph
    }

    Item {
        objectName: "intro_letter_outer_glow"
        x: -5
        y: -5
        width: letter.width + 10
        height: letter.height + 10
        opacity: 0.24
        Layer {
            anchors.fill: parent
            font.pixelSize: 100
            color: "#FF2B20"
        }
    }
    Item {
        objectName: "intro_letter_inner_glow"
        x: -2
        y: -2
        width: letter.width + 4
        height: letter.height + 4
        opacity: 0.5
        Layer {
            anchors.fill: parent
            font.pixelSize: 96
            color: "#FF2418"
        }
    }
    Layer {
        id: front
        objectName: "intro_letter_front"
        width: letter.width
        height: letter.height
        font.pixelSize: 92
        color: "#F01414"
    }
}
