// The dimmed rest of a suggested value, drawn right after the digits typed into a suggestion
// field: it starts 16 past the typed text's width (the field's text inset) and ends 40 before
// the field's right edge, and what does not fit is cut off. Its width is used as computed, so
// a field with no room left draws nothing. It only draws: clicks and keys reach the field
// underneath, and assistive technology does not see it (the field announces the suggestion).
import QtQuick
import QuickAccess

Item {
    id: completion_part

    required property string completion
    required property real typed_text_width
    required property real field_width
    readonly property real completion_width: field_width - (typed_text_width + 16) - 40

    x: typed_text_width + 16
    y: 0
    width: completion_width
    height: 48
    opacity: 0.55
    implicitWidth: completion_label.implicitWidth
    implicitHeight: completion_label.implicitHeight
    Accessible.ignored: true

    PlainText {
        id: completion_label
        objectName: "suggestion_completion_label"
        width: completion_part.completion_width
        height: 48
        text: completion_part.completion
        font.pixelSize: 16
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideNone
        clip: true
        Accessible.ignored: true
    }
}
