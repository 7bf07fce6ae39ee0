// The quick-access window: a fixed 384 × 544 frameless flyout over the shell's model `win`.
// It shows exactly one page, chosen by `current_page`, the remove-group dialog over it while
// `pending_remove_group` is 0 or more, and the launch intro above both. A page exists only
// while it is shown; what it edits lives in `win`.
import QtQuick
import QtQuick.Controls.Basic
import QuickAccess

ApplicationWindow {
    id: root

    required property QuickAccessWindowQt win

    function get_reference_direction_index(): int {
        return root.win.reference_direction_index
    }
    function get_reference_ratio_index(): int {
        return root.win.reference_ratio_index
    }

    width: ViewRules.window_width
    height: ViewRules.window_height
    minimumWidth: ViewRules.window_width
    maximumWidth: ViewRules.window_width
    minimumHeight: ViewRules.window_height
    maximumHeight: ViewRules.window_height
    // Nothing may resize the flyout, whatever the platform does with the constraints.
    onWidthChanged: if (width !== ViewRules.window_width) width = ViewRules.window_width
    onHeightChanged: if (height !== ViewRules.window_height) height = ViewRules.window_height

    title: "ZAVO Quick Access"
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool
    font.family: "Roboto"
    color: Colours.window_background
    palette.window: Colours.window_background
    palette.windowText: Colours.on_surface
    palette.base: Colours.surface
    palette.text: Colours.on_surface
    palette.button: Colours.surface
    palette.buttonText: Colours.on_surface
    palette.highlight: Colours.primary
    palette.highlightedText: Colours.on_primary

    // The page host: one slot per page, in stacking order. A slot is a focus scope of its own,
    // so the shown one holds the focus: its page takes the keyboard as soon as it is made, and
    // Escape works before any click or Tab.
    Loader {
        objectName: "main_view_slot"
        focus: active
        active: root.win.current_page === QuickAccessPage.MainView
        sourceComponent: MappingView {
            win: root.win
            onOpen_rendering_page: root.win.current_page = QuickAccessPage.Rendering
        }
    }
    Loader {
        objectName: "rendering_page_slot"
        focus: active
        active: root.win.current_page === QuickAccessPage.Rendering
        sourceComponent: RenderingPage {
            win: root.win
        }
    }
    Loader {
        objectName: "displays_page_slot"
        focus: active
        active: root.win.current_page === QuickAccessPage.Displays
        sourceComponent: DisplaysPage {
            win: root.win
        }
    }
    Loader {
        objectName: "stream_only_screen_page_slot"
        focus: active
        active: root.win.current_page === QuickAccessPage.StreamOnlyScreen
        sourceComponent: StreamOnlyScreenPage {
            win: root.win
        }
    }
    Loader {
        objectName: "manual_reference_page_slot"
        focus: active
        active: root.win.current_page === QuickAccessPage.ManualReference
        sourceComponent: ManualReferencePage {
            win: root.win
        }
    }
    Loader {
        objectName: "diagnostics_page_slot"
        focus: active
        active: root.win.current_page === QuickAccessPage.Diagnostics
        sourceComponent: DiagnosticsPage {
            win: root.win
        }
    }
    // The dialog layer, over whichever page shows.
    Loader {
        objectName: "remove_dialog_slot"
        active: root.win.pending_remove_group >= 0
        sourceComponent: RemoveMappingGroupDialog {
            win: root.win
        }
    }
    LaunchIntroOverlay {
        win: root.win
    }
}
