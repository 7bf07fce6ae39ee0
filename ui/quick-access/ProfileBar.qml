// The profile bar: the save-status summary, then the 200-wide profile menu button at x 152.
import QtQuick
import QuickAccess

SpecBox {
    id: bar

    // The main view, whose copies of the window's state the bar reads.
    required property Item view

    spacing: 8

    Placeholder {
        objectName: "profile_summary"
        name: bar.view.profile_action_busy ? "Saving…" : "Saved"
        Spec.stretch: 1
    }
    Placeholder {
        objectName: "profile_menu_button"
        name: "Profile - " + bar.view.current_profile_name
        Spec.min: 200
        Spec.max: 200
    }
}
