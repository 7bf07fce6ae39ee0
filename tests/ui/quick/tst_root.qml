import QtQuick
import QtTest
import ZavoTest

UiTestCase {
    name: "Root"

    InputProbe {
        id: probe
    }

    function test_a_new_window_shows_the_main_view_alone() {
        const shell = make_shell()
        compare(existing(shell), ["MappingView"])
        verify(shell.find("LaunchIntroOverlay") !== null)
        compare(shell.find("LaunchIntroOverlay").visible, false)
        compare(shell.window.title, "ZAVO Quick Access")
        compare(shell.window.visible, false)
        compare(shell.window.flags & (Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool),
                Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool)
        compare(shell.window.font.family, "Roboto")
    }

    function test_each_page_value_shows_exactly_that_page_data() {
        return [
            { page: 0, shown: ["MappingView"] },
            { page: 1, shown: ["DisplaysPage"] },
            { page: 2, shown: ["StreamOnlyScreenPage"] },
            { page: 3, shown: ["ManualReferencePage"] },
            { page: 4, shown: ["DiagnosticsPage"] },
            { page: 5, shown: ["RenderingPage"] },
            { page: 6, shown: [] },
            { page: -1, shown: [] },
        ]
    }
    function test_each_page_value_shows_exactly_that_page(data) {
        const shell = make_shell()
        verify(shell.set("current_page", data.page))
        compare(existing(shell), data.shown)
        const page = data.shown.length ? shell.find(data.shown[0]) : null
        if (page) {
            compare(Qt.size(page.width, page.height), Qt.size(384, 544))
            compare(Qt.point(page.x, page.y), Qt.point(0, 0))
        }
    }

    function test_without_a_page_the_dialog_and_the_overlay_remain() {
        const shell = make_shell()
        verify(shell.set("current_page", 7))
        verify(shell.set("pending_remove_group", 1))
        compare(existing(shell), ["RemoveMappingGroupDialog"])
        verify(shell.find("LaunchIntroOverlay") !== null)
        verify(shell.set("launch_intro_visible", true))
        compare(shell.find("LaunchIntroOverlay").visible, true)
    }

    function test_rewriting_the_page_keeps_the_page_and_what_was_typed() {
        const shell = make_shell()
        shell.show()
        verify(shell.set("current_page", 1))
        const page = shell.find("DisplaysPage")
        const field = Qt.createQmlObject("import QtQuick; TextInput { width: 100; height: 20 }",
                                         page)
        field.forceActiveFocus()
        field.text = "27."
        verify(shell.set("current_page", 1))
        shell.win.current_page = 1  // the markup's own write path
        compare(shell.find("DisplaysPage"), page)
        compare(field.text, "27.")
        compare(field.activeFocus, true)
    }

    function test_a_new_page_value_replaces_the_page() {
        const shell = make_shell()
        verify(shell.set("current_page", 1))
        const displays = shell.find("DisplaysPage")
        verify(shell.set("current_page", 3))
        compare(existing(shell), ["ManualReferencePage"])
        verify(shell.set("current_page", 0))
        verify(shell.set("current_page", 1))
        verify(shell.find("DisplaysPage") !== displays, "a page comes back as a new instance")
    }

    function test_the_dialog_follows_the_pending_group_data() {
        return [
            { pending: 0, page: 0, shown: ["MappingView", "RemoveMappingGroupDialog"] },
            { pending: -2, page: 0, shown: ["MappingView"] },
            { pending: -1, page: 0, shown: ["MappingView"] },
            { pending: 2, page: 1, shown: ["DisplaysPage", "RemoveMappingGroupDialog"] },
        ]
    }
    function test_the_dialog_follows_the_pending_group(data) {
        const shell = make_shell()
        verify(shell.set("current_page", data.page))
        verify(shell.set("pending_remove_group", data.pending))
        compare(existing(shell), data.shown)
    }

    function test_the_dialog_lies_over_the_page_and_outlives_page_changes() {
        const shell = make_shell()
        verify(shell.set("current_page", 1))
        verify(shell.set("pending_remove_group", 2))
        const dialog = shell.find("RemoveMappingGroupDialog")
        const page = shell.find("DisplaysPage")
        const stack = shell.window.contentItem.children
        verify(Array.prototype.indexOf.call(stack, dialog.parent) >
               Array.prototype.indexOf.call(stack, page.parent))
        verify(Array.prototype.indexOf.call(stack, shell.find("LaunchIntroOverlay")) >
               Array.prototype.indexOf.call(stack, dialog.parent))
        verify(shell.set("pending_remove_group", 0))
        verify(shell.set("current_page", 4))
        compare(shell.find("RemoveMappingGroupDialog"), dialog)
    }

    function test_the_background_follows_the_scheme_data() {
        return [
            { tag: "unknown", scheme: 0, colour: "#f8f3f9" },
            { tag: "light", scheme: 1, colour: "#f8f3f9" },
            { tag: "dark", scheme: 2, colour: "#2a282d" },
        ]
    }
    function test_the_background_follows_the_scheme(data) {
        const shell = make_shell()
        shell.set_scheme(data.scheme)
        shell.show()
        compare(String(shell.pixel(5, 5)), data.colour)
        compare(String(shell.pixel(380, 540)), data.colour)
    }

    function test_a_scheme_flip_recolours_the_open_page_in_place() {
        const shell = make_shell()
        shell.show()
        verify(shell.set("current_page", 1))
        const page = shell.find("DisplaysPage")
        compare(String(shell.pixel(5, 5)), "#f8f3f9")
        shell.set_scheme(2)
        compare(String(shell.pixel(5, 5)), "#2a282d")
        shell.set_scheme(1)
        compare(String(shell.pixel(5, 5)), "#f8f3f9")
        compare(shell.find("DisplaysPage"), page)
    }

    function test_the_window_keeps_its_size() {
        const shell = make_shell()
        shell.show()
        shell.resize_window(500, 700)
        wait(0)
        compare(Qt.size(shell.window.width, shell.window.height), Qt.size(384, 544))
        shell.window.width = 200
        shell.window.height = 100
        tryCompare(shell.window, "width", 384)
        tryCompare(shell.window, "height", 544)
        wait(0)
        compare(Qt.size(shell.window.width, shell.window.height), Qt.size(384, 544))
        compare(Qt.size(shell.window.minimumWidth, shell.window.minimumHeight), Qt.size(384, 544))
        compare(Qt.size(shell.window.maximumWidth, shell.window.maximumHeight), Qt.size(384, 544))
    }

    // ---- The keyboard, as the user finds it: no focus is forced before a key ----

    // The window shown on `page` over `values`, active, and nothing focused by the test.
    function shown_on(page, values) {
        const shell = make_shell()
        for (const name in values || {})
            verify(shell.set(name, values[name]), name)
        verify(shell.set("current_page", page))
        shell.show()
        tryCompare(shell.window, "active", true)
        return shell
    }
    // A key pressed and released; whether an item took the press.
    function press(shell, key, modifiers) {
        const text = { [Qt.Key_Escape]: "\x1b", [Qt.Key_Tab]: "\t" }[key] ?? ""
        const taken = probe.press(shell.window, key, modifiers ?? Qt.NoModifier, text)
        probe.release(shell.window, key, modifiers ?? Qt.NoModifier, text)
        return taken
    }

    function test_escape_right_after_the_window_shows_data() {
        return [
            { tag: "main view", page: 0, calls: ["hide_window()"], after: "0" },
            { tag: "displays page", page: 1, calls: ["displays_back()"], after: "1" },
            { tag: "stream-only screen page", page: 2, calls: ["stream_screen_back()"],
              after: "2" },
            { tag: "manual reference page", page: 3, calls: ["manual_reference_back()"],
              after: "3" },
            { tag: "diagnostics page", page: 4, calls: ["diagnostics_back()"], after: "4" },
            { tag: "rendering page", page: 5, calls: [], after: "0" },
        ]
    }
    function test_escape_right_after_the_window_shows(data) {
        const shell = shown_on(data.page)
        verify(press(shell, Qt.Key_Escape), "a page took Escape")
        compare(shell.calls, data.calls)
        compare(shell.text_of("current_page"), data.after)
    }

    // A page made while the window shows takes the keyboard too, and so does the main view made
    // anew when the page goes back.
    function test_escape_after_a_page_change() {
        const shell = shown_on(0)
        shell.reply("displays_back", "current_page", 0)
        verify(shell.set("current_page", 1))
        verify(press(shell, Qt.Key_Escape))
        compare(shell.calls, ["displays_back()"])
        compare(existing(shell), ["MappingView"])
        verify(press(shell, Qt.Key_Escape))
        compare(shell.calls, ["displays_back()", "hide_window()"])
    }

    // The control of `names` that holds the keyboard focus, or what else holds it.
    function focused_control(shell, names) {
        for (let item = shell.window.activeFocusItem; item; item = item.parent) {
            if (names.includes(item.objectName))
                return item.objectName
        }
        const item = shell.window.activeFocusItem
        return item ? "not a control: " + item.objectName : "nothing"
    }

    readonly property var groups: ({
        target_screen_choices: ["Desk", "Side"], target_screen_choice_details: ["Desk", "Side"],
        target_screen_index: 0, reference_choices: ["Desk", "Manual"],
        reference_choice_details: ["Desk", "Manual"], group_count: 2, max_mapping_groups: 4,
        group_strip_numbers: ["1", "2"], group_strip_names: ["A", "B"],
        group_strip_indices: [0, 1],
    })
    function test_tab_walks_every_control_and_wraps_data() {
        return [
            { tag: "main view", page: 0, values: groups,
              order: ["group_tile_touch", "group_tile_remove_touch", "group_tile_touch",
                      "group_tile_remove_touch", "add_group_button", "target_screen_drop_down",
                      "configure_button", "reference_drop_down", "sizing_drop_down",
                      "rendering_button", "profile_menu_button", "display_settings_touch",
                      "start_button"] },
            { tag: "main view, nothing to start", page: 0,
              values: Object.assign({}, groups, { target_screen_index: -1 }),
              order: ["group_tile_touch", "group_tile_remove_touch", "group_tile_touch",
                      "group_tile_remove_touch", "add_group_button", "target_screen_drop_down",
                      "configure_button", "reference_drop_down", "sizing_drop_down",
                      "rendering_button", "profile_menu_button", "display_settings_touch"] },
            { tag: "displays page", page: 1,
              order: ["displays_back_button", "reread_button", "save_button"] },
            { tag: "stream-only screen page", page: 2,
              order: ["stream_back_button", "stream_width_field_edit", "stream_height_field_edit",
                      "stream_diagonal_field", "stream_refresh_field", "stream_ratio_drop_down",
                      "stream_direction_drop_down", "stream_save_button"] },
            { tag: "manual reference page", page: 3,
              order: ["manual_back_button", "manual_width_field_edit",
                      "manual_height_field_edit", "manual_diagonal_field",
                      "manual_ratio_drop_down", "manual_direction_drop_down",
                      "manual_strategy_drop_down"] },
            { tag: "diagnostics page", page: 4,
              order: ["diagnostics_back_button", "diagnostics_records", "open_log_folder_button"] },
            { tag: "rendering page", page: 5,
              order: ["rendering_back_button", "high_performance_sampling_row",
                      "full_frame_copy_row", "static_refresh_row"] },
        ]
    }
    // Each press moves the focus on by one control: round the chain forwards from the page
    // itself, past the last control to the first, then backwards from the first to the last.
    function test_tab_walks_every_control_and_wraps(data) {
        const shell = shown_on(data.page, data.values)
        const visited = []
        for (let i = 0; i <= data.order.length; ++i) {
            verify(press(shell, Qt.Key_Tab), "Tab taken")
            visited.push(focused_control(shell, data.order))
        }
        compare(visited, data.order.concat([data.order[0]]))
        const back = []
        for (let i = 0; i <= data.order.length; ++i) {
            verify(press(shell, Qt.Key_Tab, Qt.ShiftModifier), "Shift+Tab taken")
            back.push(focused_control(shell, data.order))
        }
        compare(back, data.order.slice().reverse().concat([data.order[data.order.length - 1]]))
        compare(shell.calls, [])
    }
}
