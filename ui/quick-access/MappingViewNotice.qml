// The line under the profile dialog's name field: the name error in the error colour, one line
// cut with an ellipsis; assistive technology reads the whole text.
import QtQuick
import QuickAccess

PlainText {
    // The main view, whose name error the line shows.
    required property Item view

    text: view ? view.profile_name_error : ""
    font.pixelSize: 12
    color: Colours.error
    elide: Text.ElideRight
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
