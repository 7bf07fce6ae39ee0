// One of the window's path glyphs (js/GlyphPaths.js), filled in one colour and fitted into the
// item by one scale factor, min(width, height) / 24, centred along the longer side. A glyph is
// decoration: the button around it carries the role and the label.
import QtQuick
import QtQuick.Shapes
import "js/GlyphPaths.js" as GlyphPaths

Item {
    id: glyph

    required property string kind
    // The glyphs of buttons draw in the text colour, the check mark of the current profile in
    // the accent; a holder with a colour of its own sets it.
    property color fill: kind === "check" ? Colours.accent : Colours.on_surface

    readonly property real scale_factor: Math.min(width, height) / 24

    implicitWidth: GlyphPaths.item_size(kind)
    implicitHeight: implicitWidth
    Accessible.ignored: true

    Shape {
        x: (glyph.width - width) / 2
        y: (glyph.height - height) / 2
        width: 24 * glyph.scale_factor
        height: width

        ShapePath {
            fillColor: glyph.fill
            strokeColor: "transparent"
            strokeWidth: 0
            scale: Qt.size(glyph.scale_factor, glyph.scale_factor)
            PathSvg {
                path: GlyphPaths.outlines[glyph.kind] ?? ""
            }
        }
    }
}
