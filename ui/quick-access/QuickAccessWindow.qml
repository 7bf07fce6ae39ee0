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

    // The failure the main view last showed on its error card (see MappingView).
    property string error_shown

    // Gives the keyboard to the shown page's pane, which tells assistive technology where the
    // user is.
    function focus_page() {
        for (const slot of [main_view_slot, rendering_page_slot, displays_page_slot,
                            stream_only_screen_page_slot, manual_reference_page_slot,
                            diagnostics_page_slot]) {
            if (slot.active && slot.item)
                slot.item.focus_pane()
        }
    }

    // The page host: one slot per page, in stacking order. A slot is a focus scope of its own,
    // so the shown one holds the focus: its page takes the keyboard as soon as it is made (on
    // its pane), and Escape works before any click or Tab.
    Loader {
        id: main_view_slot
        objectName: "main_view_slot"
        focus: active
        active: root.win.current_page === QuickAccessPage.MainView
        sourceComponent: MappingView {
            win: root.win
            known_error: root.error_shown
            onOpen_rendering_page: root.win.current_page = QuickAccessPage.Rendering
            onError_shown: (text) => root.error_shown = text
        }
    }
    Loader {
        id: rendering_page_slot
        objectName: "rendering_page_slot"
        focus: active
        active: root.win.current_page === QuickAccessPage.Rendering
        sourceComponent: RenderingPage {
            win: root.win
        }
    }
    Loader {
        id: displays_page_slot
        objectName: "displays_page_slot"
        focus: active
        active: root.win.current_page === QuickAccessPage.Displays
        sourceComponent: DisplaysPage {
            win: root.win
        }
    }
    Loader {
        id: stream_only_screen_page_slot
        objectName: "stream_only_screen_page_slot"
        focus: active
        active: root.win.current_page === QuickAccessPage.StreamOnlyScreen
        sourceComponent: StreamOnlyScreenPage {
            win: root.win
        }
    }
    Loader {
        id: manual_reference_page_slot
        objectName: "manual_reference_page_slot"
        focus: active
        active: root.win.current_page === QuickAccessPage.ManualReference
        sourceComponent: ManualReferencePage {
            win: root.win
        }
    }
    Loader {
        id: diagnostics_page_slot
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
            onFocus_released: root.focus_page()
        }
    }
    LaunchIntroOverlay {
        win: root.win
    }
}
