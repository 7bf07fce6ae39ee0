// The target screen row: the target screen drop-down, then the 48 × 48 configure button at
// x 304. The drop-down's index is the window's `target_screen_index`, both ways: the window's
// value moves the selection without raising anything, and a pick writes the window's value
// before `target_screen_selected` is raised.
import QtQuick
import QuickAccess

SpecBox {
    id: row

    // The main view, whose copies of the window's state the row reads and whose callbacks it
    // raises.
    required property Item view

    spacing: 8

    DropDownBox {
        id: target_drop_down
        objectName: "target_screen_drop_down"
        Spec.stretch: 1
        label: "Target screen"
        model: row.view.target_screen_choice_details
        onCurrent_indexChanged: if (row.view.win) row.view.win.target_screen_index = current_index
        onSelected: row.view.target_screen_selected()
    }
    Binding {
        target: target_drop_down
        property: "current_index"
        value: row.view.target_screen_index
    }
    Placeholder {
        objectName: "configure_button"
        name: "configure"
        Spec.min: 48
        Spec.max: 48
    }
}
