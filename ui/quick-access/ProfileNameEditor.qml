// The profile dialog's name field, shown for a new or a renamed profile: the window's line edit
// with the placeholder "Profile name", showing the view's `profile_name_input`, and the name
// error, while there is one, as its description. Every edit (a set-value by assistive technology
// too) stores the text there and clears the name error.
// Return submits nothing: the dialog's Confirm does.
import QtQuick
import QuickAccess

LineEdit {
    id: editor

    // The main view, whose dialog state the field reads and writes.
    required property Item view

    label: view.profile_action_mode === ProfileAction.NewProfile ? "New profile name" : "Renamed profile name"
    placeholderText: "Profile name"
    value: view.profile_name_input
    check: view.profile_name_error
    implicitWidth: Math.max(120, contentWidth + leftPadding + rightPadding)

    onEdited: (value) => {
        view.profile_name_input = value
        view.profile_name_error = ""
    }
}
