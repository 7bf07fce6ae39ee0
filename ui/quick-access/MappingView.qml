// The main view: the page the window shows while `current_page` is 0. It keeps almost no state
// of its own. Everything it shows it reads from the window `win` through its own copies below,
// which read as empty (false, 0, "" or an empty list) once the window is gone, and every user
// action leaves it as one of its callbacks, which raise the window's callback of the same name
// and do nothing once the window is gone. Four window values are edited from the view: the
// controls that edit them (the three drop-downs, the group tiles) show the window's value, a
// user's change is written to the window directly, and the controls then show what it holds.
//
// Tree: the view hides itself while the launch intro shows. Its key scope holds the page (a
// column of the sections and the bottom controls), then the profiles menu's catcher, the menu
// and the profile dialog, each drawn above the ones before it.
import QtQuick
import QuickAccess
import "js/KeyActivation.js" as KeyActivation

Item {
    id: main_view
    objectName: "MappingView"

    required property QuickAccessWindowQt win

    // ---- Copies of the window's state (one way) ----

    // Run status.
    readonly property bool mapping_running: win ? win.mapping_running : false
    readonly property bool mapping_busy: win ? win.mapping_busy : false
    readonly property bool status_needs_attention: win ? win.status_needs_attention : false
    readonly property string status_headline: win ? win.status_headline : ""
    readonly property string status_detail: win ? win.status_detail : ""
    readonly property string error_text: win ? win.error_text : ""
    // Target and route of the selected group.
    readonly property var target_screen_choices: win ? win.target_screen_choices : []
    readonly property var target_screen_choice_details: win ? win.target_screen_choice_details
                                                            : []
    readonly property bool stream_only_selected: win ? win.stream_only_selected : false
    readonly property string preview_resolution_text: win ? win.preview_resolution_text : ""
    readonly property string preview_mode_text: win ? win.preview_mode_text : ""
    // Shared reference.
    readonly property var reference_choices: win ? win.reference_choices : []
    readonly property var reference_choice_details: win ? win.reference_choice_details : []
    readonly property bool manual_reference_selected: win ? win.manual_reference_selected : false
    readonly property bool geometry_inputs_ready: win ? win.geometry_inputs_ready : false
    // Mapping groups.
    readonly property int selected_group_index: win ? win.selected_group_index : 0
    readonly property int group_count: win ? win.group_count : 0
    readonly property int max_mapping_groups: win ? win.max_mapping_groups : 0
    readonly property var group_strip_numbers: win ? win.group_strip_numbers : []
    readonly property var group_strip_names: win ? win.group_strip_names : []
    readonly property var group_strip_indices: win ? win.group_strip_indices : []
    // Output of the selected group.
    readonly property int frame_rate: win ? win.frame_rate : 0
    readonly property bool frame_rate_known: win ? win.frame_rate_known : false
    readonly property bool group_output_error: win ? win.group_output_error : false
    readonly property bool group_stream_only_output: win ? win.group_stream_only_output : false
    readonly property string lan_endpoint_text: win ? win.lan_endpoint_text : ""
    readonly property bool sunshine_web_ready: win ? win.sunshine_web_ready : false
    readonly property int sunshine_port: win ? win.sunshine_port : 0
    readonly property int sunshine_state: win ? win.sunshine_state : SunshineState.None
    readonly property string sunshine_error_text: win ? win.sunshine_error_text : ""
    // Configuration profiles.
    readonly property string current_profile_name: win ? win.current_profile_name : ""
    readonly property var profile_rows: win ? win.profile_rows : []
    readonly property bool profile_action_busy: win ? win.profile_action_busy : false
    readonly property bool last_save_failed: win ? win.last_save_failed : false
    readonly property int max_profiles: win ? win.max_profiles : 0
    readonly property bool map_on_login_enabled: win ? win.map_on_login_enabled : false

    // ---- Shown by the control that edits each, and written by its use on a user's change ----

    readonly property int target_screen_index: win ? win.target_screen_index : -1
    readonly property int reference_choice_index: win ? win.reference_choice_index : -1
    readonly property int sizing_strategy_index: win ? win.sizing_strategy_index : 0
    readonly property int pending_remove_group: win ? win.pending_remove_group : -1

    // ---- The profiles menu and dialog ----

    property bool profiles_menu_open: false
    // 0 no dialog, 1 new profile, 2 rename, 3 delete, 4 switch and restart.
    property int profile_action_mode: ProfileAction.None
    property string profile_action_target
    property string profile_name_input
    property string profile_name_error

    // ---- Derived ----

    readonly property bool edits_allowed: !mapping_running && !mapping_busy
    readonly property bool can_add_group: edits_allowed && group_count < max_mapping_groups
    readonly property real status_card_height: ViewRules.status_card_height(error_text,
                                                                            status_needs_attention)

    // ---- Callbacks ----

    // Raised by the rendering-settings button; the window opens the rendering page.
    signal open_rendering_page()

    function add_mapping_group() { if (win) win.add_mapping_group() }
    function select_mapping_group(group: int) { if (win) win.select_mapping_group(group) }
    function step_mapping_group(step: int) { if (win) win.step_mapping_group(step) }
    function target_screen_selected() { if (win) win.target_screen_selected() }
    function open_displays_page() { if (win) win.open_displays_page() }
    function open_stream_screen_page() { if (win) win.open_stream_screen_page() }
    function open_display_settings_clicked() { if (win) win.open_display_settings_clicked() }
    function open_diagnostics_page() { if (win) win.open_diagnostics_page() }
    function restart_mapping() { if (win) win.restart_mapping() }
    function start_mapping_requested() { if (win) win.start_mapping_requested() }
    function stop_mapping_clicked() { if (win) win.stop_mapping_clicked() }
    function open_sunshine_web_panel_clicked() { if (win) win.open_sunshine_web_panel_clicked() }
    function open_manual_reference_page() { if (win) win.open_manual_reference_page() }
    function mapping_choice_changed() { if (win) win.mapping_choice_changed() }
    function manual_reference_edited() { if (win) win.manual_reference_edited() }
    function switch_profile(profile: string) { if (win) win.switch_profile(profile) }
    function create_profile(name: string) { if (win) win.create_profile(name) }
    function rename_profile(profile: string, new_name: string) {
        if (win)
            win.rename_profile(profile, new_name)
    }
    function delete_profile(profile: string) { if (win) win.delete_profile(profile) }
    function open_profile_folder_clicked() { if (win) win.open_profile_folder_clicked() }
    function auto_map_on_login_toggled(enabled: bool) {
        if (win)
            win.auto_map_on_login_toggled(enabled)
    }
    function hide_window() { if (win) win.hide_window() }

    // The keyboard goes back to the view's pane (see PagePane).
    function focus_pane() {
        pane.forceActiveFocus(Qt.OtherFocusReason)
    }
    // Gives the keyboard to the view itself, as a click on no control does: to its pane.
    function focus_page() {
        focus_pane()
    }
    // A failure shows on the error card, which takes the focus so that a screen reader reads it,
    // unless the focus is in a drop-down or a field: a pick or an edit that failed keeps the
    // control in use. When the card goes, the pane takes the focus back (see PagePane).
    // A view made anew (a page's failed Save comes back to it) does so for a failure it has not
    // shown before: `known_error` is the failure the window's views last showed, and
    // `error_shown` tells the window of each one shown.
    property string known_error
    signal error_shown(string text)
    onError_textChanged: {
        if (error_text !== "")
            Qt.callLater(main_view.focus_failure)
        else
            main_view.error_shown("")
    }
    Component.onCompleted: {
        if (error_text !== "" && error_text !== known_error)
            Qt.callLater(main_view.focus_failure)
    }
    function focus_failure() {
        if (main_view.error_text === "")
            return
        main_view.error_shown(main_view.error_text)
        for (let up = Window.activeFocusItem; up; up = up.parent) {
            if (up.current_value !== undefined || up.selectedText !== undefined)
                return
        }
        if (main_view.visible)
            run_status_panel.focus_error_card()
    }

    // The keyboard goes back to the profile selector, which opened the menu and the dialog, or
    // to the pane while a profile operation keeps the selector off (it takes the focus back
    // when the operation ends).
    function focus_profiles() {
        if (!profile_bar.focus_selector())
            focus_pane()
    }

    // The add-group button's action: a group is added only while one may be.
    function request_add_group() {
        if (can_add_group)
            add_mapping_group()
    }

    width: ViewRules.window_width
    height: ViewRules.window_height
    visible: !(win && win.launch_intro_visible)
    // Hidden under the launch intro the view loses the focus; shown again, its pane takes it
    // unless something above the view holds it.
    onVisibleChanged: if (visible) Qt.callLater(main_view.focus_pane_if_unheld)

    function focus_pane_if_unheld() {
        const held = Window.activeFocusItem
        let above = held === null || !held.visible
        for (let up = main_view.parent; up && !above; up = up.parent)
            above = up === held
        if (above && main_view.visible)
            main_view.focus_pane()
    }

    FocusScope {
        id: key_scope
        objectName: "main_view_key_scope"
        width: ViewRules.window_width
        height: ViewRules.window_height
        // Holds the keyboard from the view's start (the page slot gives it the focus, and it
        // gives it to the pane) and is no stop of the Tab chain: Tab reaching a scope hands the
        // focus back to the control in it that had it last, so Tab would never leave the last
        // control.
        focus: true

        // Escape closes the profile dialog, else the profiles menu, else hides the window;
        // every other key goes on to the window. The window hides when an Escape pressed here
        // is released, so a key that went down before the window showed (whose repeats arrive
        // as presses, and whose release may never come) does not hide it again, nor does one
        // held until it repeats.
        property bool escape_hides: false
        onActiveFocusChanged: if (!activeFocus) escape_hides = false
        Keys.onReleased: (event) => {
            if (!KeyActivation.isEscape(event) || !escape_hides) {
                event.accepted = false
                return
            }
            event.accepted = true
            escape_hides = false
            main_view.hide_window()
        }
        Keys.onPressed: (event) => {
            if (!KeyActivation.isEscape(event)) {
                event.accepted = false
                return
            }
            event.accepted = true
            if (main_view.profile_action_mode !== ProfileAction.None) {
                main_view.profile_action_mode = ProfileAction.None
                main_view.profile_name_error = ""
            } else if (main_view.profiles_menu_open) {
                main_view.profiles_menu_open = false
            } else {
                escape_hides = !event.isAutoRepeat && !escape_hides
            }
        }

        PagePane {
            id: pane
            objectName: "page_pane"
            title: "Display mapping"
        }
        Rectangle {
            objectName: "main_view_page"
            width: ViewRules.window_width
            height: ViewRules.window_height
            color: Colours.page

            // A click that no part takes gives the keyboard to the main_view.
            MouseArea {
                anchors.fill: parent
                onPressed: (mouse) => {
                    pane.forceActiveFocus(Qt.MouseFocusReason)
                    mouse.accepted = false
                }
            }

            // The page column. The fixed rows and spacings need 548 of the 544 (564 with the
            // 80-high status panel), so the filler is empty and the last control ends inside
            // the bottom padding, or 4 below the window.
            BoxItem {
                objectName: "page_column"
                anchors.fill: parent
                orientation: Qt.Vertical
                padding: 16
                spacing: 8

                GroupStrip {
                    objectName: "group_strip"
                    view: main_view
                    BoxCell.min: 40
                    BoxCell.max: 40
                }
                TitleRow {
                    objectName: "title_row"
                    view: main_view
                    BoxCell.min: 48
                    BoxCell.max: 48
                }
                RunStatusPanel {
                    id: run_status_panel
                    objectName: "run_status_panel"
                    view: main_view
                    BoxCell.min: main_view.status_card_height
                    BoxCell.max: main_view.status_card_height
                }
                PlainText {
                    objectName: "target_screen_label"
                    text: "Target screen"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    verticalAlignment: Text.AlignBottom
                    BoxCell.min: 20
                    BoxCell.max: 20
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                TargetScreenRow {
                    objectName: "target_screen_row"
                    view: main_view
                    BoxCell.min: 48
                    BoxCell.max: 48
                }
                SizingSection {
                    objectName: "sizing_section"
                    view: main_view
                    BoxCell.min: 72
                    BoxCell.max: 72
                }
                ProfileBar {
                    id: profile_bar
                    objectName: "profile_bar"
                    view: main_view
                    BoxCell.min: 56
                    BoxCell.max: 56
                }
                Item {
                    objectName: "page_filler"
                    BoxCell.stretch: 1
                }

                // The bottom controls: a running stream-only group shows its Sunshine row and
                // a stop button; every other state the display settings and start buttons.
                Loader {
                    objectName: "sunshine_row_site"
                    active: main_view.stream_only_selected && main_view.mapping_running
                    BoxCell.min: 48
                    BoxCell.max: 48
                    sourceComponent: ActionButton {
                        objectName: "sunshine_row"
                        tonal: true
                        // A streaming host that did not start says why, not that it is coming.
                        text: main_view.sunshine_web_ready ? "Open Sunshine"
                            : main_view.sunshine_error_text !== "" ? main_view.sunshine_error_text
                            : "Waiting for Sunshine"
                        label: "Open this Sunshine instance's web configuration panel"
                        enabled: main_view.sunshine_web_ready && !main_view.mapping_busy
                        onClicked: main_view.open_sunshine_web_panel_clicked()
                    }
                }
                Loader {
                    objectName: "stop_button_site"
                    active: main_view.stream_only_selected && main_view.mapping_running
                    BoxCell.min: 48
                    BoxCell.max: 48
                    sourceComponent: ActionButton {
                        objectName: "stop_button"
                        text: "Stop and restore"
                        label: "Stop mapping and restore windows"
                        enabled: !main_view.mapping_busy
                        onClicked: main_view.stop_mapping_clicked()
                    }
                }
                Loader {
                    objectName: "display_settings_button_site"
                    active: !(main_view.stream_only_selected && main_view.mapping_running)
                    BoxCell.min: 48
                    BoxCell.max: 48
                    sourceComponent: DisplaySettingsButton {
                        objectName: "display_settings_button"
                        busy: main_view.mapping_busy
                        onClicked: main_view.open_display_settings_clicked()
                    }
                }
                Loader {
                    objectName: "start_button_site"
                    active: !(main_view.stream_only_selected && main_view.mapping_running)
                    BoxCell.min: 48
                    BoxCell.max: 48
                    sourceComponent: ActionButton {
                        objectName: "start_button"
                        text: ViewRules.start_button_text(main_view.mapping_running,
                                                          main_view.mapping_busy,
                                                          main_view.status_headline)
                        label: ViewRules.start_button_accessible_label(main_view.mapping_running)
                        enabled: ViewRules.start_button_enabled(main_view.mapping_running,
                                                                main_view.mapping_busy,
                                                                main_view.target_screen_index)
                        // Whether it stops is decided by the state at the click.
                        onClicked: {
                            if (ViewRules.start_button_click_stops(main_view.mapping_running))
                                main_view.stop_mapping_clicked()
                            else
                                main_view.start_mapping_requested()
                        }
                    }
                }
            }
        }

        // The profiles menu's catcher: while the menu shows, a click anywhere outside its rows
        // and its switch closes it; while it fades out, clicks pass through.
        Item {
            objectName: "profiles_menu_catcher_wrapper"
            anchors.fill: parent
            visible: profiles_menu.shown

            MouseArea {
                objectName: "profiles_menu_catcher"
                anchors.fill: parent
                enabled: main_view.profiles_menu_open
                onClicked: main_view.profiles_menu_open = false
            }
        }
        ProfilesMenu {
            id: profiles_menu
            objectName: "profiles_menu"
            view: main_view
        }
        ProfileDialog {
            objectName: "profile_dialog"
            view: main_view
        }
    }
}
