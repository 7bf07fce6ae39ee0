// The window's single-line text field: the toolkit's field with the Cut / Copy / Paste /
// Select All menu on a right click, and, with `decimal`, input limited to a decimal number
// ("." as the separator, the standard floating-point syntax, blanks around it). Return
// finishes nothing: the host reacts to `textEdited`. Assistive technology sees a text input
// with `label`, the placeholder, the text as its value, and its enabled and read-only states.
import QtQuick
import QtQuick.Controls.Basic

TextField {
    id: field

    property string label
    property bool decimal: false
    property string value

    // The text the field last settled on, and the last text typed by the user (Qt raises
    // `textEdited` before `textChanged`).
    property string settled_text
    property string typed_text
    property bool syncing: false

    function sync(new_text: string) {
        syncing = true
        text = new_text
        settled_text = new_text
        syncing = false
    }

    onValueChanged: sync(value)
    Component.onCompleted: sync(value)
    onTextEdited: typed_text = text
    onTextChanged: {
        if (syncing || text === settled_text)
            return
        if (text === typed_text) {
            settled_text = text
        } else if (!enabled || readOnly) {
            sync(settled_text)
        } else {
            settled_text = text
            typed_text = text
            textEdited()
        }
    }

    implicitHeight: 48
    font.pixelSize: 16
    leftPadding: 16
    rightPadding: 16
    selectByMouse: true
    color: Colors.on_surface
    placeholderTextColor: Qt.rgba(Colors.on_surface.r, Colors.on_surface.g, Colors.on_surface.b,
                                  0.6)
    validator: decimal ? decimal_number : null
    Accessible.role: Accessible.EditableText
    Accessible.name: field.label
    Accessible.description: field.placeholderText
    Accessible.readOnly: field.readOnly

    RegularExpressionValidator {
        id: decimal_number
        regularExpression: /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/
    }

    background: Rectangle {
        radius: 8
        color: Colors.page
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Colors.strong : Colors.outline
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        cursorShape: Qt.IBeamCursor
        onClicked: (mouse) => {
            field.forceActiveFocus(Qt.MouseFocusReason)
            menu.popup()
        }
    }

    Menu {
        id: menu
        objectName: "line_edit_menu"
        MenuItem {
            text: "Cut"
            enabled: !field.readOnly && field.selectedText.length > 0
            onTriggered: field.cut()
        }
        MenuItem {
            text: "Copy"
            enabled: field.selectedText.length > 0
            onTriggered: field.copy()
        }
        MenuItem {
            text: "Paste"
            enabled: !field.readOnly && field.canPaste
            onTriggered: field.paste()
        }
        MenuItem {
            text: "Select All"
            enabled: field.text.length > 0
            onTriggered: field.selectAll()
        }
    }
}
