import QtQuick
import QtTest
import QuickAccess
import ZavoTest

UiTestCase {
    id: test
    name: "MainViewFrame"
    visible: true  // the stand-alone views below take keys only inside a visible parent
    width: 400
    height: 600

    InputProbe {
        id: probe
    }

    function view_of(shell) {
        const view = shell.find("MappingView")
        verify(view !== null, "the main view exists")
        return view
    }
    function shown_view() {
        const shell = make_shell()
        shell.show()
        const view = view_of(shell)
        tryCompare(shell.window, "active", true)
        view.children[0].forceActiveFocus()  // the key scope
        verify(view.children[0].activeFocus, "the key scope has the focus")
        return { shell: shell, view: view }
    }
    function child_named(item, name) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === name)
                return child
            const found = child_named(child, name)
            if (found)
                return found
        }
        return null
    }
    function has_no_role(item) {
        return ["", "NoRole"].includes(probe.role(item))
    }
    function rect_of(item) {
        return Qt.rect(item.x, item.y, item.width, item.height)
    }

    // A main view of the test's own over the shell's window model, inside a parent that
    // records every key that reaches it.
    Component {
        id: hosted_view
        FocusScope {
            id: host
            property var reached: []
            property alias view: hosted
            required property QuickAccessWindowQt window_model
            width: 384
            height: 544
            focus: true
            Keys.onPressed: (event) => reached.push(event.key)
            MappingView {
                id: hosted
                win: host.window_model
                focus: true
            }
        }
    }

    // ---- Keys ----

    function test_escape_closes_the_dialog_then_the_menu_then_hides_the_window_data() {
        return [
            { tag: "Escape", modifiers: Qt.NoModifier },
            { tag: "Shift+Escape", modifiers: Qt.ShiftModifier },
        ]
    }
    function test_escape_closes_the_dialog_then_the_menu_then_hides_the_window(data) {
        const { shell, view } = shown_view()
        view.profiles_menu_open = true
        view.profile_action_mode = 1
        view.profile_action_target = "work"
        view.profile_name_error = "Enter a profile name"
        const escape = () => {
            const taken = probe.press(shell.window, Qt.Key_Escape, data.modifiers, "\x1b")
            probe.release(shell.window, Qt.Key_Escape, data.modifiers, "\x1b")
            return taken
        }

        verify(escape())
        compare([view.profile_action_mode, view.profile_name_error, view.profiles_menu_open],
                [0, "", true])
        compare(view.profile_action_target, "work", "only the mode and the message reset")
        verify(escape())
        compare(view.profiles_menu_open, false)
        compare(shell.calls, [])
        verify(escape())
        compare(shell.calls, ["hide_window()"])
        verify(escape())
        compare(shell.calls, ["hide_window()", "hide_window()"], "once per press")
    }

    // Only an Escape pressed and released in the view hides the window: not the repeats of a key
    // held since before the window showed, nor the release of one pressed elsewhere, nor a key
    // held until it repeats.
    function test_a_held_or_foreign_escape_does_not_hide_the_window() {
        const { shell, view } = shown_view()
        const esc = "\x1b"
        probe.release(shell.window, Qt.Key_Escape, Qt.NoModifier, esc)
        compare(shell.calls, [], "a release without its press")
        for (let repeat = 0; repeat < 3; ++repeat)
            verify(probe.press(shell.window, Qt.Key_Escape, Qt.NoModifier, esc, repeat > 0))
        compare(shell.calls, [], "a held key's presses")
        probe.release(shell.window, Qt.Key_Escape, Qt.NoModifier, esc)
        compare(shell.calls, [], "a key held until it repeated")
        verify(probe.press(shell.window, Qt.Key_Escape, Qt.NoModifier, esc))
        probe.release(shell.window, Qt.Key_Escape, Qt.NoModifier, esc)
        compare(shell.calls, ["hide_window()"])
    }

    function test_other_keys_pass_on_from_the_key_scope() {
        const shell = make_shell()
        const host = createTemporaryObject(hosted_view, test, { window_model: shell.win })
        const key_scope = host.view.children[0]
        const keys = [[Qt.Key_A, "a"], [Qt.Key_Up, ""], [Qt.Key_Down, ""], [Qt.Key_Left, ""],
                      [Qt.Key_Right, ""]]
        for (const [key, text] of keys) {
            key_scope.forceActiveFocus()
            verify(!probe.press(test.Window.window, key, Qt.NoModifier, text))
        }
        compare(host.reached, keys.map(k => k[0]))
        compare(shell.calls, [])

        // Tab is the window's: it moves the focus on to the first drop-down.
        const shown = shown_view()
        verify(shown.shell.set("target_screen_choice_details", ["Desk"]))  // enabled with a row
        probe.press(shown.shell.window, Qt.Key_Tab, Qt.NoModifier, "\t")
        verify(shown.shell.find("target_screen_drop_down").focused)
        compare(shown.shell.calls, [])
        compare([shown.view.profiles_menu_open, shown.view.profile_action_mode], [false, 0])
    }

    function test_a_click_on_the_page_gives_the_view_the_keyboard() {
        const { shell, view } = shown_view()
        verify(shell.set("target_screen_choice_details", ["Desk"]))
        const box = shell.find("target_screen_drop_down")
        box.forceActiveFocus()
        verify(box.focused)
        probe.click(shell.find("main_view_page"), 200, 116)  // between two rows
        verify(view.children[0].activeFocus)
        verify(probe.press(shell.window, Qt.Key_Escape, Qt.NoModifier, "\x1b"))
        probe.release(shell.window, Qt.Key_Escape, Qt.NoModifier, "\x1b")
        compare(shell.calls, ["hide_window()"])
    }

    // ---- Links and forwarders ----

    // Order of what the shell sees: the index written, then the callback.
    Component {
        id: order_log
        QtObject {
            required property FakeShell shell
            required property string property_name
            property var entries: []
            property Connections index_watch: Connections {
                target: shell ? shell.win : null
                function onTarget_screen_index_changed() { note("target_screen_index") }
                function onReference_choice_index_changed() { note("reference_choice_index") }
                function onSizing_strategy_index_changed() { note("sizing_strategy_index") }
            }
            property Connections call_watch: Connections {
                target: shell
                function onCalls_changed() {
                    if (shell.calls.length)
                        entries.push(shell.calls[shell.calls.length - 1])
                }
            }
            function note(name) {
                if (name === property_name)
                    entries.push(name + " " + shell.win[name])
            }
        }
    }

    function test_the_drop_downs_hold_the_window_indices_both_ways_data() {
        return [
            { tag: "target screen", box: "target_screen_drop_down",
              property: "target_screen_index", list: "target_screen_choice_details",
              field: "target_screen_choices", written: 2, callback: "target_screen_selected()" },
            { tag: "shared reference", box: "reference_drop_down",
              property: "reference_choice_index", list: "reference_choice_details",
              field: "reference_choices", written: 0, callback: "mapping_choice_changed()" },
            { tag: "sizing", box: "sizing_drop_down", property: "sizing_strategy_index",
              list: "", written: 2, callback: "manual_reference_edited()" },
        ]
    }
    function test_the_drop_downs_hold_the_window_indices_both_ways(data) {
        const { shell, view } = shown_view()
        const rows = ["Desk", "Side", "Stream only"]
        if (data.list) {
            verify(shell.set(data.list, rows))
            verify(shell.set(data.field, rows))
        }
        const shown = data.list ? rows : ["Physical", "Rounded", "Integer"]
        const box = shell.find(data.box)

        // The window's value moves the selection and raises nothing.
        verify(shell.set(data.property, data.written))
        compare(box.current_index, data.written)
        compare(box.current_value, shown[data.written])
        compare(shell.calls, [])

        // A pick writes the window's value first, then raises the callback once.
        verify(shell.set(data.property, 1))
        const log = createTemporaryObject(order_log, test,
                                          { shell: shell, property_name: data.property })
        box.forceActiveFocus()
        verify(probe.press(shell.window, Qt.Key_Down, Qt.NoModifier, ""))
        compare(log.entries, [data.property + " 2", data.callback])
        compare(shell.text_of(data.property), "2")
        compare(shell.calls, [data.callback])
    }

    function test_each_callback_raises_the_window_callback_of_its_name_data() {
        return [
            { call: v => v.add_mapping_group(), raised: "add_mapping_group()" },
            { call: v => v.select_mapping_group(2), raised: "select_mapping_group(2)" },
            { call: v => v.step_mapping_group(-1), raised: "step_mapping_group(-1)" },
            { call: v => v.target_screen_selected(), raised: "target_screen_selected()" },
            { call: v => v.open_displays_page(), raised: "open_displays_page()" },
            { call: v => v.open_stream_screen_page(), raised: "open_stream_screen_page()" },
            { call: v => v.open_display_settings_clicked(),
              raised: "open_display_settings_clicked()" },
            { call: v => v.open_diagnostics_page(), raised: "open_diagnostics_page()" },
            { call: v => v.restart_mapping(), raised: "restart_mapping()" },
            { call: v => v.start_mapping_requested(), raised: "start_mapping_requested()" },
            { call: v => v.stop_mapping_clicked(), raised: "stop_mapping_clicked()" },
            { call: v => v.open_sunshine_web_panel_clicked(),
              raised: "open_sunshine_web_panel_clicked()" },
            { call: v => v.open_manual_reference_page(), raised: "open_manual_reference_page()" },
            { call: v => v.mapping_choice_changed(), raised: "mapping_choice_changed()" },
            { call: v => v.manual_reference_edited(), raised: "manual_reference_edited()" },
            { call: v => v.switch_profile("work"), raised: 'switch_profile("work")' },
            { call: v => v.create_profile("new"), raised: 'create_profile("new")' },
            { call: v => v.rename_profile("work", "home"),
              raised: 'rename_profile("work", "home")' },
            { call: v => v.delete_profile("work"), raised: 'delete_profile("work")' },
            { call: v => v.open_profile_folder_clicked(),
              raised: "open_profile_folder_clicked()" },
            { call: v => v.auto_map_on_login_toggled(false),
              raised: "auto_map_on_login_toggled(false)" },
            { call: v => v.auto_map_on_login_toggled(true),
              raised: "auto_map_on_login_toggled(true)" },
            { call: v => v.hide_window(), raised: "hide_window()" },
        ]
    }
    function test_each_callback_raises_the_window_callback_of_its_name(data) {
        const shell = make_shell()
        data.call(view_of(shell))
        compare(shell.calls, [data.raised])
    }

    function test_the_rendering_settings_action_opens_the_rendering_page() {
        const shell = make_shell()
        view_of(shell).open_rendering_page()
        compare(shell.text_of("current_page"), "5")
        compare(existing(shell), ["RenderingPage"])
        compare(shell.calls, [])
    }

    function test_once_the_window_is_gone_the_view_reads_empty_and_raises_nothing() {
        const shell = make_shell()
        verify(shell.set("status_headline", "Running"))
        verify(shell.set("target_screen_index", 1))
        const host = createTemporaryObject(hosted_view, test, { window_model: shell.win })
        const view = host.view
        compare(view.status_headline, "Running")
        shell.drop_window()
        compare(view.win, null)
        compare([view.status_headline, view.mapping_running, view.target_screen_index,
                 view.group_strip_numbers.length], ["", false, -1, 0])
        view.hide_window()
        view.auto_map_on_login_toggled(false)
        view.rename_profile("work", "home")
        view.request_add_group()
        compare(shell.calls, [])
    }

    function test_add_group_is_asked_only_while_a_group_may_be_added_data() {
        return [
            { tag: "room left", count: 1, max: 16, running: false, busy: false, raised: 1 },
            { tag: "at the limit", count: 16, max: 16, running: false, busy: false, raised: 0 },
            { tag: "running", count: 1, max: 16, running: true, busy: false, raised: 0 },
            { tag: "busy", count: 1, max: 16, running: false, busy: true, raised: 0 },
        ]
    }
    function test_add_group_is_asked_only_while_a_group_may_be_added(data) {
        const shell = make_shell()
        verify(shell.set("group_count", data.count))
        verify(shell.set("max_mapping_groups", data.max))
        verify(shell.set("mapping_running", data.running))
        verify(shell.set("mapping_busy", data.busy))
        const view = view_of(shell)
        compare(view.edits_allowed, !data.running && !data.busy)
        view.request_add_group()
        compare(shell.calls.length, data.raised)
    }

    // ---- The launch intro ----

    function test_the_view_hides_under_the_launch_intro_and_comes_back_unchanged() {
        const { shell, view } = shown_view()
        const title = shell.find("title")
        verify(!probe.state(title, "invisible"))
        verify(shell.set("launch_intro_visible", true))
        compare(view.visible, false)
        verify(probe.state(title, "invisible"))
        verify(probe.state(shell.find("frame_rate_meter"), "invisible"))
        verify(shell.set("launch_intro_visible", false))
        compare(view.visible, true)
        compare(view_of(shell), view, "the same view, not a new one")
        verify(!probe.state(title, "invisible"))
    }

    // ---- Geometry ----

    function test_the_page_column_places_every_row_data() {
        return [
            { tag: "panel 64", error: "", panel: 64, shift: 0 },
            { tag: "panel 80", error: "x", panel: 80, shift: 16 },
        ]
    }
    function test_the_page_column_places_every_row(data) {
        const { shell, view } = shown_view()
        verify(shell.set("error_text", data.error))
        const s = data.shift
        tryCompare(shell.find("start_button_site"), "y", 484 + s)
        const rows = [
            ["group_strip", 16, 40], ["title_row", 64, 48], ["run_status_panel", 120, data.panel],
            ["target_screen_label", 192 + s, 20], ["target_screen_row", 220 + s, 48],
            ["sizing_section", 276 + s, 72], ["profile_bar", 356 + s, 56],
            ["page_filler", 420 + s, 0], ["display_settings_button_site", 428 + s, 48],
            ["start_button_site", 484 + s, 48],
        ]
        for (const [name, y, height] of rows) {
            const item = shell.find(name)
            compare(rect_of(item), Qt.rect(16, y, 352, height), name)
        }
        // The last control ends inside the bottom padding, or 4 below the window.
        compare(shell.find("start_button_site").y + 48, 532 + s)
    }

    function test_the_title_row_places_the_title_and_the_meter() {
        const { shell, view } = shown_view()
        const block = shell.find("title_block")
        const meter = shell.find("frame_rate_meter")
        tryCompare(meter, "x", 276)
        compare(rect_of(block), Qt.rect(0, 0, 268, 48))
        compare(rect_of(meter), Qt.rect(276, 0, 76, 36))
        compare(rect_of(shell.find("title")).width, 268)
        compare(shell.find("title").font.pixelSize, 22)
        compare(shell.find("title").font.weight, Font.Medium)
        compare(shell.find("subtitle").font.pixelSize, 12)
        const title = shell.find("title")
        const subtitle = shell.find("subtitle")
        // Centred as a pair, 2 apart.
        fuzzyCompare(subtitle.y - (title.y + title.height), 2, 0.001)
        fuzzyCompare(title.y, 48 - (subtitle.y + subtitle.height), 0.001)
        compare([0, 1, 2].map(i => rect_of(shell.find("digit_" + i))),
                [Qt.rect(13, 6, 14, 24), Qt.rect(31, 6, 14, 24), Qt.rect(49, 6, 14, 24)])
        // Without a fixed width the meter asks for the digits and their padding.
        compare([meter.implicitWidth, meter.implicitHeight], [68, 36])
    }

    // ---- The meter and its digits ----

    function digit_codes(shell) {
        return [0, 1, 2].map(i => shell.find("digit_" + i).code)
    }
    // The colour of segment a of a digit as drawn: the meter lies at (16 + 276, 64) in the
    // window, its digits at x 13, 31 and 49, y 6.
    function segment_a_pixel(shell, digit) {
        return String(shell.pixel(292 + [13, 31, 49][digit] + 5, 70 + 1))
    }

    function test_the_meter_shows_the_rate_and_follows_the_scheme() {
        const { shell, view } = shown_view()
        verify(shell.set("mapping_running", true))
        verify(shell.set("frame_rate_known", true))
        verify(shell.set("frame_rate", 60))
        const meter = shell.find("frame_rate_meter")
        compare(digit_codes(shell), [0, 6, 0])
        compare(probe.role(meter), "StaticText")
        compare(probe.text(meter, "name"), "Mapping frame rate 60 frames per second")
        compare(segment_a_pixel(shell, 0), "#343236")
        shell.set_scheme(2)
        compare(segment_a_pixel(shell, 0), "#cacaca")
        compare(shell.find("digit_0").lit_colour, Qt.color("#CACACA"))
    }

    function test_the_meter_shows_a_code_when_it_has_no_rate_data() {
        return [
            { tag: "output error over stream-only", error: true, stream_only: true,
              running: true, codes: [10, 11, 11], label: "Mapping error", digit: 0,
              pixel: "#ba1a1a" },
            { tag: "stream-only, not running", error: false, stream_only: true, running: false,
              codes: [13, 14, 13], label: "Stream only output has no local frame rate",
              digit: 1, pixel: "#343236" },
            { tag: "stopped", error: false, stream_only: false, running: false,
              codes: [12, 12, 12], label: "Mapping frame rate unavailable",
              digit: 0, pixel: "#f8f3f9" },  // a dash lights only the middle bar
        ]
    }
    function test_the_meter_shows_a_code_when_it_has_no_rate(data) {
        const { shell, view } = shown_view()
        verify(shell.set("group_output_error", data.error))
        verify(shell.set("group_stream_only_output", data.stream_only))
        verify(shell.set("mapping_running", data.running))
        verify(shell.set("frame_rate_known", true))
        verify(shell.set("frame_rate", 60))
        compare(digit_codes(shell), data.codes)
        compare(probe.text(shell.find("frame_rate_meter"), "name"), data.label)
        compare(segment_a_pixel(shell, data.digit), data.pixel)
    }

    Component {
        id: segment_digit
        SegmentDigit {
            lit_colour: "#123456"
        }
    }
    function segments_of(digit) {
        const found = []
        for (let i = 0; i < digit.children.length; ++i) {
            if (digit.children[i].color !== undefined)
                found.push(digit.children[i])
        }
        return found
    }

    function test_a_digit_lights_the_segments_of_its_code_data() {
        return [
            { tag: "8", code: 8, lit: [true, true, true, true, true, true, true] },
            { tag: "1", code: 1, lit: [false, true, true, false, false, false, false] },
            { tag: "r", code: 11, lit: [false, false, false, false, true, false, true] },
            { tag: "15", code: 15, lit: [false, false, false, false, false, false, false] },
            { tag: "16", code: 16, lit: [false, false, false, false, false, false, false] },
            { tag: "-1", code: -1, lit: [false, false, false, false, false, false, false] },
        ]
    }
    function test_a_digit_lights_the_segments_of_its_code(data) {
        const digit = createTemporaryObject(segment_digit, test, { code: data.code })
        const segments = segments_of(digit)
        compare(segments.length, 7)
        compare(segments.map(s => s.color.a > 0), data.lit)
        for (let i = 0; i < 7; ++i) {
            compare(segments[i].color, data.lit[i] ? Qt.color("#123456") : Qt.color("transparent"),
                    "segment " + i)
        }
        // Segments a to g in the 14 × 24 cell.
        compare(segments.map(rect_of),
                [Qt.rect(2, 0, 10, 2), Qt.rect(12, 2, 2, 9), Qt.rect(12, 13, 2, 9),
                 Qt.rect(2, 22, 10, 2), Qt.rect(0, 13, 2, 9), Qt.rect(0, 2, 2, 9),
                 Qt.rect(2, 11, 10, 2)])
        compare([digit.implicitWidth, digit.implicitHeight], [14, 24])
        verify(has_no_role(digit), probe.role(digit))
        verify(has_no_role(segments[0]), probe.role(segments[0]))
    }

    function test_a_new_lit_colour_recolours_only_the_lit_segments() {
        const digit = createTemporaryObject(segment_digit, test, { code: 1 })
        digit.lit_colour = "#ff0000"
        compare(segments_of(digit).map(s => String(s.color)),
                ["#00000000", "#ff0000", "#ff0000", "#00000000", "#00000000", "#00000000",
                 "#00000000"])
    }

    // ---- Sites ----

    readonly property var site_names: [
        [7, "lan_endpoint_site"], [8, "attention_card_site"], [9, "busy_badge_site"],
        [10, "error_card_site"], [17, "manual_reference_card_site"],
        [24, "sunshine_row_site"], [25, "stop_button_site"],
        [26, "display_settings_button_site"], [27, "start_button_site"],
        [33, "profile_name_editor_site"], [34, "profile_name_notice_site"],
    ]

    function test_the_state_decides_which_sites_exist_data() {
        return [
            { tag: "idle mirror target", state: {}, sites: [7, 26, 27], panel: 64 },
            { tag: "stream-only running",
              state: { stream_only_selected: true, mapping_running: true },
              sites: [7, 24, 25], panel: 64 },
            { tag: "mirror running", state: { mapping_running: true }, sites: [7, 26, 27],
              panel: 64 },
            { tag: "error", state: { error_text: "x" }, sites: [10, 26, 27], panel: 80 },
            { tag: "error of one space", state: { error_text: " " }, sites: [10, 26, 27],
              panel: 80 },
            { tag: "busy", state: { mapping_busy: true }, sites: [7, 9, 26, 27], panel: 64 },
            { tag: "error and busy", state: { error_text: "x", mapping_busy: true },
              sites: [10, 26, 27], panel: 80 },
            { tag: "attention", state: { status_needs_attention: true }, sites: [7, 8, 26, 27],
              panel: 80 },
            { tag: "manual reference", state: { manual_reference_selected: true },
              sites: [7, 17, 26, 27], panel: 64 },
            { tag: "mode 1", state: {}, mode: 1, sites: [7, 26, 27, 33, 34], panel: 64 },
            { tag: "mode 2", state: {}, mode: 2, sites: [7, 26, 27, 33, 34], panel: 64 },
            { tag: "mode 3", state: {}, mode: 3, sites: [7, 26, 27], panel: 64 },
            { tag: "mode 4", state: {}, mode: 4, sites: [7, 26, 27], panel: 64 },
        ]
    }
    function test_the_state_decides_which_sites_exist(data) {
        const { shell, view } = shown_view()
        for (const name in data.state)
            verify(shell.set(name, data.state[name]), name)
        view.profile_action_mode = data.mode ?? 0
        const present = site_names.filter(([, name]) => shell.find(name).item !== null)
                                  .map(([site]) => site)
        compare(present, data.sites)
        compare(view.status_card_height, data.panel)
        tryCompare(shell.find("run_status_panel"), "height", data.panel)
    }

    function test_the_repeated_sites_follow_their_models() {
        const { shell, view } = shown_view()
        const tiles = () => [0, 1, 2, 3].map(i => shell.find("group_tile_" + i))
                                         .filter(t => t !== null)
        compare(tiles().length, 0)
        verify(shell.set("group_strip_numbers", ["1", "2", "3"]))
        tryCompare(shell.find("group_tile_2"), "x", 200)
        compare(tiles().map(rect_of),
                [Qt.rect(0, 0, 96, 40), Qt.rect(100, 0, 96, 40), Qt.rect(200, 0, 96, 40)])
        compare(rect_of(shell.find("add_group_button")), Qt.rect(312, 0, 40, 40))
        verify(shell.set("group_strip_numbers", ["4"]))
        compare(tiles().length, 1)

        verify(shell.set("profile_rows", ["default", "work"]))
        view.profiles_menu_open = true
        compare(shell.find("profile_row_1").profile_name, "work")
        compare(shell.find("profile_row_2"), null)
        compare(shell.find("profiles_menu").height, 297)
    }

    // ---- Accessibility ----

    function test_the_frame_exposes_its_texts_and_combo_boxes() {
        const { shell, view } = shown_view()
        const entries = [
            ["title", "StaticText", "ZAVO"], ["subtitle", "StaticText", "Display mapping"],
            ["frame_rate_meter", "StaticText", "Mapping frame rate unavailable"],
        ]
        for (const [name, role, label] of entries) {
            compare(probe.role(shell.find(name)), role, name)
            compare(probe.text(shell.find(name), "name"), label, name)
        }
        verify(shell.set("target_screen_choice_details", ["Desk", "Stream only"]))
        verify(shell.set("target_screen_choices", ["Desk", "Stream only"]))
        verify(shell.set("target_screen_index", 1))
        const boxes = [["target_screen_drop_down", "Target screen", "Stream only"],
                       ["reference_drop_down", "Shared reference display", ""],
                       ["sizing_drop_down", "Virtual display sizing strategy", "Physical"]]
        for (const [name, label, value] of boxes) {
            const frame = shell.find(name).children[0]
            compare(probe.role(frame), "ComboBox", name)
            compare(probe.text(frame, "name"), label, name)
            compare(probe.text(frame, "value"), value, name)
            verify(probe.state(frame, "expandable"), name)
            // A disabled one offers nothing.
            compare(probe.actions(frame), shell.find(name).enabled ? ["ShowMenu"] : [], name)
            verify(!probe.do_press(frame), "a default request on " + name + " is ignored")
            compare(shell.find(name).popup_open, false, name)
        }
        compare(shell.calls, [])
        // The view's own frame and the stand-ins of unbuilt parts have no role.
        for (const name of ["MappingView", "main_view_key_scope", "main_view_page",
                            "group_strip", "start_button_site", "digit_0"])
            verify(has_no_role(shell.find(name)), name)
    }
}
