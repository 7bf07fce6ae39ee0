// What the displays page's list shows while there is no display: "No displays" at the top left,
// as wide as the list and as high as its text.
import QtQuick
import QuickAccess

PlainText {
    text: "No displays"
    font.pixelSize: 14
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
