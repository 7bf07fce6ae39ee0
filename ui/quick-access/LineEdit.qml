// The window's single-line text field: the toolkit's field with the Cut / Copy / Paste /
// Select All menu, opened by a right-button press (at the pointer), the Menu key or Shift+F10
// (at the field's top-left corner), and, with `decimal`, input limited to a decimal number
// ("." as the separator, the standard floating-point syntax, blanks around it). The field shows
// the `value` it is given; every change of the text by the user (a typed or deleted character,
// a cut, a paste) raises `edited(value)` with the new text, and the use writes its own value,
// which comes back as `value`, so a later change of that value (a reload, a revert) shows too.
// Return finishes nothing. Assistive technology sees a text input with `label`, `description`
// (the `check` message while one applies to the field, else `hint`: the placeholder unless a
// use says otherwise), the text as its value, and its enabled and read-only states; its
// set-value is an edit (control_accessibility.h), taken while the field is enabled and writable
// and, with a validator, only when the validator accepts it whole, or when it is empty.
import QtQuick
import QtQuick.Controls.Basic

TextField {
    id: field

    property string label
    property string hint: placeholderText
    // The form's check message about this field while it applies, else empty.
    property string check
    readonly property string description: check !== "" ? check : hint
    property bool decimal: false
    property string value

    signal edited(string value)

    // Typing changes the text without undoing this binding.
    text: value
    onTextEdited: edited(text)

    implicitHeight: 48
    font.pixelSize: 16
    leftPadding: 16
    rightPadding: 16
    selectByMouse: true
    color: Colours.on_surface
    placeholderTextColor: Qt.rgba(Colours.on_surface.r, Colours.on_surface.g, Colours.on_surface.b,
                                  0.6)
    validator: decimal ? decimal_number : null
    // Read by the accessibility factory (control_accessibility.h).
    property Item accessible_control: field
    Accessible.role: Accessible.EditableText
    Accessible.name: field.label
    Accessible.description: field.description
    Accessible.readOnly: field.readOnly

    RegularExpressionValidator {
        id: decimal_number
        regularExpression: /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/
    }

    background: Rectangle {
        radius: 8
        color: Colours.page
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Colours.strong : Colours.outline
    }

    function open_menu(x: real, y: real) {
        menu.popup(x, y)
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Menu
                || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            field.open_menu(0, 0)
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        cursorShape: Qt.IBeamCursor
        onPressed: (mouse) => {
            field.forceActiveFocus(Qt.MouseFocusReason)
            field.open_menu(mouse.x, mouse.y)
        }
    }

    // The menu in the window's colours: a surface with an outline, the highlighted entry under
    // a 0.12 state layer, disabled entries at 0.38.
    component MenuEntry: MenuItem {
        id: entry
        implicitHeight: 40
        background: Rectangle {
            color: Colours.surface
            StateLayer {
                objectName: "line_edit_menu_layer"
                pressed: entry.down
                focused: entry.highlighted
            }
        }
        contentItem: PlainText {
            leftPadding: 4
            text: entry.text
            font.pixelSize: 14
            opacity: entry.enabled ? 1 : 0.38
            verticalAlignment: Text.AlignVCenter
        }
    }

    Menu {
        id: menu
        objectName: "line_edit_menu"
        padding: 2
        onClosed: if (field.enabled) field.forceActiveFocus()
        background: Rectangle {
            implicitWidth: 160
            color: Colours.surface
            border.width: 1
            border.color: Colours.outline
            radius: 4
        }
        MenuEntry {
            text: "Cut"
            enabled: !field.readOnly && field.selectedText.length > 0
            onTriggered: field.cut()
        }
        MenuEntry {
            text: "Copy"
            enabled: field.selectedText.length > 0
            onTriggered: field.copy()
        }
        MenuEntry {
            text: "Paste"
            enabled: !field.readOnly && field.canPaste
            onTriggered: field.paste()
        }
        MenuEntry {
            text: "Select All"
            enabled: field.text.length > 0
            onTriggered: field.selectAll()
        }
    }
}
