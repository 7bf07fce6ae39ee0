// The displays page's error line: the display settings' load or save error in the error
// colour, as high as its wrapped lines. It wraps at word boundaries, and inside a word only
// where one word is wider than the line (a long file path), so nothing runs past the page.
// Assistive technology reads the same text.
import QtQuick
import QuickAccess

PlainText {
    font.pixelSize: 12
    color: Colours.error
    wrapMode: Text.Wrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
