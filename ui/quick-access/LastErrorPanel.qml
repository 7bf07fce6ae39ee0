// The diagnostics page's box for the last recorded error: the heading "Last recorded error"
// over the message in a read-only field that scrolls, on a rounded background in the error
// colours, 88 high. A short message sits centred in the 38-high visible part; a longer one
// starts at the top and brings up the vertical bar. The message can be selected and copied
// with the keyboard; the field has no menu and the view does not follow its cursor.
import QtQuick
import QtQuick.Controls.Basic
import QuickAccess

Rectangle {
    id: panel

    required property string message

    implicitHeight: 88
    radius: 12
    color: Colours.error_container
    // The content keeps 12 from every edge, so a plain clip is the rounded one.
    clip: true

    PlainText {
        objectName: "last_error_heading"
        x: 12
        y: 12
        width: panel.width - 24
        height: 20
        text: "Last recorded error"
        font.pixelSize: 16
        font.weight: Font.Medium
        color: Colours.on_error_container
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // The scroll area, 50 high; its visible part leaves 12 both ways for the 8 wide bar and
    // a gap of 4.
    FocusRing {
        radius: 12
        shown: field.activeFocus
    }
    Item {
        id: scroll_area
        objectName: "last_error_scroll_area"
        x: 12
        y: 36
        width: panel.width - 24
        height: 50

        Flickable {
            id: view
            objectName: "last_error_view"
            width: scroll_area.width - 12
            height: scroll_area.height - 12
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, field.height)
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            readonly property bool overflows: contentHeight > height

            ScrollBar.vertical: ScrollBar {
                objectName: "last_error_scroll_bar"
                parent: scroll_area
                x: view.width + 4
                y: 0
                width: 8
                height: view.height
                policy: view.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                visible: view.overflows
            }

            TextEdit {
                id: field
                objectName: "last_error_field"
                y: (view.contentHeight - height) / 2
                width: view.width
                height: implicitHeight
                text: panel.message
                textFormat: TextEdit.PlainText
                readOnly: true
                // A stop of the Tab chain, so the keys can select and copy the message.
                activeFocusOnTab: true
                selectByMouse: true
                selectByKeyboard: true
                persistentSelection: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 12
                color: Colours.on_error_container
                selectionColor: Colours.on_error_container
                selectedTextColor: Colours.error_container
                cursorVisible: activeFocus
                // A text set from outside (assistive technology's set-value) stays: from then
                // on the field no longer follows the message.
                onTextChanged: if (text !== panel.message) text = text
                cursorDelegate: Rectangle {
                    width: 2
                    color: Colours.on_error_container
                    visible: field.cursorVisible
                }
                Accessible.role: Accessible.EditableText
                Accessible.name: "Last recorded error. Scroll to read the full message."
                Accessible.readOnly: true
            }
        }
    }
}
