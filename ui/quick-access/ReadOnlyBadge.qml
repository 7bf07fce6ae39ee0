// The rendering page's "Read-only" line under the options card, shown while a mapping runs or
// is busy: 28 high, as wide as the page content, the text centred vertically.
import QtQuick

PlainText {
    text: "Read-only"
    height: 28
    font.pixelSize: 12
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
