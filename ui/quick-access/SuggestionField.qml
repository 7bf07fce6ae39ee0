// A field for a whole number of pixels that can suggest a value. The shell follows what is
// typed and offers a `suggestion` (the whole value) with its `completion` (the characters not
// yet typed): while the field has the focus the completion is drawn, dimmed, after the typed
// digits, and Tab takes the suggestion, reports it as an edit and still moves the focus on.
// The field shows the `text` it is given and never writes it: a user's edit, and Tab taking the
// suggestion, raise `edited(value)` once with the new text, and the use writes its own value,
// which comes back as `text`; a change of `text` raises nothing. Assistive technology sees the
// line edit with `label`, its text as the value, and as its description the `check` message
// while one applies, else the suggestion with the Tab key.
import QtQuick
import QuickAccess

Rectangle {
    id: field

    property string text
    property string label
    property string placeholder
    property string suggestion
    property string completion
    // The form's check message about this field while it applies, else empty.
    property string check
    // Where the typed digits end on screen, less the edit's 16 inset.
    readonly property real typed_text_width: measure.implicitWidth
    readonly property real field_width: width
    readonly property bool edit_focused: edit.activeFocus
    readonly property string description: suggestion !== ""
                                          ? "Suggested " + suggestion + ". Press Tab to accept."
                                          : ""

    readonly property Item line_edit: edit

    signal edited(string value)

    color: "transparent"
    // What a row sees: at least 120 wide and 56 high, a share of the room beyond that. The
    // width does not follow the typed text, so the fields keep their places while one types.
    implicitWidth: 120
    implicitHeight: Math.max(56, edit.implicitHeight)
    height: 48
    BoxCell.min: 120
    BoxCell.stretch: 1

    Item {
        objectName: "suggestion_field_clip"
        width: field.width
        height: 48
        clip: true

        LineEdit {
            id: edit
            objectName: field.objectName !== "" ? field.objectName + "_edit" : ""
            width: parent.width
            height: 48
            value: field.text
            label: field.label
            placeholderText: field.placeholder
            hint: field.description
            check: field.check
            validator: RegularExpressionValidator {
                regularExpression: /[0-9]*/
            }
            onEdited: (value) => field.edited(value)
            // Runs before the edit's own key handling. Tab is never taken, so the focus still
            // moves on, with or without a suggestion.
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Tab && field.suggestion !== "")
                    field.edited(field.suggestion)
                if (event.key === Qt.Key_Tab)
                    event.accepted = false
            }
        }
        // Never seen: only its natural width is read.
        PlainText {
            id: measure
            objectName: "suggestion_field_measure"
            x: 16
            height: 48
            text: edit.text
            font.pixelSize: 16
            color: "transparent"
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        Loader {
            objectName: "suggestion_completion_site"
            active: edit.activeFocus && field.completion !== ""
            sourceComponent: SuggestionCompletion {
                completion: field.completion
                typed_text_width: field.typed_text_width
                field_width: field.field_width
            }
        }
    }
}
