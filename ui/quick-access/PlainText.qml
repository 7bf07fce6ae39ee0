// Text that shows its string as it stands. Names, messages and every other text from outside
// the markup go through here: as rich text, "<img src=…>" would load a file and "<b>" would
// change the look.
import QtQuick

Text {
    textFormat: Text.PlainText
    color: Colours.on_surface
}
