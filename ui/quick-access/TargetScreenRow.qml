// The target screen row: the target screen drop-down, then the 48 × 48 configure button at
// x 304. The drop-down shows the window's `target_screen_index`: the window's value moves the
// selection without raising anything, and a pick writes the window's value before
// `target_screen_selected` is raised. The list shows the long labels, the closed field
// the short one.
import QtQuick
import QuickAccess

BoxItem {
    id: row

    // The main view, whose copies of the window's state the row reads and whose callbacks it
    // raises.
    required property Item view

    spacing: 8

    DropDownBox {
        objectName: "target_screen_drop_down"
        BoxCell.stretch: 1
        label: "Target screen"
        model: row.view.target_screen_choice_details
        field_model: row.view.target_screen_choices
        enabled: ViewRules.target_picker_enabled(row.view.mapping_running, row.view.mapping_busy,
                                                 row.view.target_screen_choice_details.length)
        current_index: row.view.target_screen_index
        // The window's index, when the pick moves it, is written before the callback.
        onSelected: (index) => {
            const win = row.view.win
            if (win && win.target_screen_index !== index)
                win.target_screen_index = index
            row.view.target_screen_selected()
        }
    }
    // Opens the page of the chosen kind of target; which one is read when it is activated.
    IconButton {
        objectName: "configure_button"
        BoxCell.min: 48
        BoxCell.max: 48
        icon: ViewRules.target_settings_icon(row.view.stream_only_selected)
        label: ViewRules.target_settings_label(row.view.stream_only_selected)
        enabled: row.view.edits_allowed
        onClicked: {
            if (row.view.stream_only_selected)
                row.view.open_stream_screen_page()
            else
                row.view.open_displays_page()
        }
    }
}
