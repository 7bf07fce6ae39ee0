import QtQuick
import QtTest
import QuickAccess
import ZavoTest

UiTestCase {
    id: test
    name: "MainViewStatus"

    InputProbe {
        id: probe
    }

    // A shown window with the given root properties set first.
    function shown(values) {
        const shell = make_shell()
        for (const name in values)
            verify(shell.set(name, values[name]), name)
        shell.show()
        tryCompare(shell.window, "active", true)
        return shell
    }
    function item(shell, name) {
        const found = shell.find(name)
        verify(found !== null, name + " exists")
        return found
    }
    function exists(shell, name) {
        return shell.find(name) !== null
    }
    // The accessible frame of a glyph button.
    function frame_of(button) {
        return button.children[0]
    }
    function accessible(item) {
        return [probe.text(item, "name"), probe.state(item, "disabled")]
    }

    // ---- Run controls ----

    function test_start_button_data() {
        return [
            { tag: "idle, no target", values: { target_screen_index: -1 },
              text: "Start mapping", label: "Start mapping", enabled: false, raised: [] },
            { tag: "idle, a target", values: { target_screen_index: 0 },
              text: "Start mapping", label: "Start mapping", enabled: true,
              raised: ["start_mapping_requested()"] },
            { tag: "starting",
              values: { target_screen_index: 0, mapping_busy: true, status_headline: "Starting" },
              text: "Starting", label: "Start mapping", enabled: false, raised: [] },
            { tag: "running a mirror group", values: { target_screen_index: 0, mapping_running: true },
              text: "Stop and restore", label: "Stop mapping and restore windows", enabled: true,
              raised: ["stop_mapping_clicked()"] },
            { tag: "running and busy",
              values: { target_screen_index: 0, mapping_running: true, mapping_busy: true },
              text: "Stop and restore", label: "Stop mapping and restore windows",
              enabled: false, raised: [] },
        ]
    }
    function test_start_button(data) {
        const shell = shown(data.values)
        const start = item(shell, "start_button")
        verify(exists(shell, "display_settings_button"))
        verify(!exists(shell, "stop_button") && !exists(shell, "sunshine_row"))
        compare([start.text, start.enabled], [data.text, data.enabled])
        compare(accessible(start), [data.label, !data.enabled])
        compare(rect_of(item(shell, "start_button_site")), Qt.rect(16, 484, 352, 48))
        probe.click(start)
        compare(shell.calls, data.raised, "click")
        shell.clear_calls()
        probe.do_press(start)
        compare(shell.calls, data.raised, "accessibility press")
        shell.clear_calls()
        start.forceActiveFocus()
        probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
        compare(shell.calls, data.enabled ? data.raised : [], "Return")
    }

    function test_start_button_acts_on_the_state_at_the_click() {
        const shell = shown({ target_screen_index: 0 })
        const start = item(shell, "start_button")
        verify(shell.set("mapping_running", true))
        probe.click(start)
        verify(shell.set("mapping_running", false))
        probe.click(start)
        compare(shell.calls, ["stop_mapping_clicked()", "start_mapping_requested()"])
    }

    function test_stream_only_running_shows_the_sunshine_row_over_stop_data() {
        return [
            { tag: "not ready", ready: false, busy: false, text: "Waiting for Sunshine",
              row_enabled: false, stop_enabled: true },
            { tag: "ready", ready: true, busy: false, text: "Open Sunshine", row_enabled: true,
              stop_enabled: true },
            { tag: "ready, stopping", ready: true, busy: true, text: "Open Sunshine",
              row_enabled: false, stop_enabled: false },
        ]
    }
    function test_stream_only_running_shows_the_sunshine_row_over_stop(data) {
        const shell = shown({ stream_only_selected: true, mapping_running: true,
                              sunshine_web_ready: data.ready, mapping_busy: data.busy })
        verify(!exists(shell, "start_button") && !exists(shell, "display_settings_button"))
        const row = item(shell, "sunshine_row")
        const stop = item(shell, "stop_button")
        compare([row.text, row.enabled, row.tonal], [data.text, data.row_enabled, true])
        compare(accessible(row), ["Open this Sunshine instance's web configuration panel",
                                  !data.row_enabled])
        compare([stop.text, stop.enabled], ["Stop and restore", data.stop_enabled])
        compare(probe.text(stop, "name"), "Stop mapping and restore windows")
        compare([item(shell, "sunshine_row_site").y, item(shell, "stop_button_site").y], [428, 484],
                "the row right above the stop button")
        if (!data.row_enabled) {
            // The disabled look: the raised part at 0.12, the label at 0.38.
            compare(child_named(row, "action_button_elevation").opacity, 0.12)
        }
        probe.click(row)
        probe.do_press(row)
        probe.click(stop)
        probe.do_press(stop)
        const expected = []
        if (data.row_enabled)
            expected.push("open_sunshine_web_panel_clicked()", "open_sunshine_web_panel_clicked()")
        if (data.stop_enabled)
            expected.push("stop_mapping_clicked()", "stop_mapping_clicked()")
        compare(shell.calls, expected)
    }

    // ---- Run status panel ----

    function cells(shell) {
        return ["lan_endpoint_site", "attention_card_site", "busy_badge_site", "error_card_site"]
            .filter(name => item(shell, name).item !== null)
    }

    function test_panel_states_data() {
        return [
            { tag: "defaults", values: {}, height: 64, headline: "Stopped",
              detail: "Choose a target screen to begin", cells: ["lan_endpoint_site"],
              colour: "surface", ink: "on_surface", dot: "outline" },
            { tag: "running", values: { mapping_running: true, status_headline: "Running" },
              height: 64, headline: "Running", cells: ["lan_endpoint_site"],
              colour: "primary_container", ink: "on_primary_container", dot: "strong" },
            { tag: "reconnecting", values: { status_headline: "Reconnecting" }, height: 64,
              headline: "正在重连", cells: ["lan_endpoint_site"], colour: "surface",
              ink: "on_surface", dot: "outline" },
            { tag: "error", values: { mapping_running: true, error_text: "Boom" }, height: 80,
              headline: "Action failed", cells: ["error_card_site"], colour: "error_container",
              ink: "on_error_container", dot: "on_error_container" },
            { tag: "attention", values: { status_needs_attention: true }, height: 80,
              headline: "Stopped", cells: ["lan_endpoint_site", "attention_card_site"],
              colour: "surface", ink: "on_surface", dot: "outline" },
            { tag: "attention and error",
              values: { status_needs_attention: true, error_text: "Boom" }, height: 80,
              headline: "Action failed", cells: ["attention_card_site", "error_card_site"],
              colour: "error_container", ink: "on_error_container", dot: "on_error_container" },
            { tag: "busy and error", values: { mapping_busy: true, error_text: "Boom" },
              height: 80, headline: "Action failed", cells: ["error_card_site"],
              colour: "error_container", ink: "on_error_container", dot: "on_error_container" },
        ]
    }
    function test_panel_states(data) {
        const shell = shown(data.values)
        const panel = item(shell, "run_status_panel")
        const headline = item(shell, "status_headline")
        const detail = item(shell, "status_detail")
        compare(panel.height, data.height)
        compare(headline.text, data.headline)
        if (data.detail)
            compare(detail.text, data.detail)
        compare(probe.text(headline, "name"), data.headline)
        compare(probe.text(detail, "name"), detail.text)
        compare(cells(shell), data.cells)
        tryCompare(panel, "color", Colours[data.colour])
        compare([headline.color, detail.color, item(shell, "status_dot").color],
                [Colours[data.ink], Colours[data.ink], Colours[data.dot]])
        if (data.cells.includes("error_card_site"))
            compare(rect_of(item(shell, "error_card")), Qt.rect(0, 0, 48, 48))
    }

    function test_an_error_set_and_cleared_restores_the_panel() {
        const shell = shown({ mapping_busy: true })
        const panel = item(shell, "run_status_panel")
        compare(cells(shell), ["lan_endpoint_site", "busy_badge_site"])
        verify(shell.set("error_text", "Boom"))
        tryCompare(panel, "height", 80)
        compare([panel.height, item(shell, "status_headline").text], [80, "Action failed"])
        compare(cells(shell), ["error_card_site"])
        verify(shell.set("error_text", ""))
        tryCompare(panel, "height", 64)
        compare([panel.height, item(shell, "status_headline").text], [64, "Stopped"])
        compare(cells(shell), ["lan_endpoint_site", "busy_badge_site"])
        tryCompare(panel, "color", Colours.surface)
    }

    function test_an_error_card_that_goes_with_the_focus_leaves_it_with_the_page() {
        const shell = shown({ error_text: "Boom" })
        probe.click(item(shell, "error_card"))
        verify(item(shell, "error_card").focused)
        verify(shell.set("error_text", ""))
        tryVerify(() => !exists(shell, "error_card"))
        // The view's pane, which tells a screen reader where the keyboard went.
        tryCompare(shell.window, "activeFocusItem", item(shell, "page_pane"))
    }

    function test_cards_raise_their_callbacks() {
        const shell = shown({ status_needs_attention: true, error_text: "Boom" })
        const attention = item(shell, "attention_card")
        const error = item(shell, "error_card")
        const site = item(shell, "attention_card_site")
        compare([site.x, site.y, site.width, site.height], [228, 16, 48, 48])
        compare(item(shell, "error_card_site").x, 288)
        compare([attention.icon, error.icon], [1, 4])
        compare(accessible(frame_of(attention)), ["Restart display mapping", false])
        compare(accessible(frame_of(error)), ["Show error diagnostics", false])
        compare(probe.text(frame_of(error), "description"), "Boom")
        compare(probe.text(frame_of(attention), "description"), "")
        probe.click(attention)
        verify(probe.do_press(frame_of(attention)))
        probe.click(error)
        probe.press(shell.window, Qt.Key_Space, Qt.NoModifier, " ")
        compare(shell.calls, ["restart_mapping()", "restart_mapping()",
                              "open_diagnostics_page()", "open_diagnostics_page()"])
    }

    function test_lan_endpoint_line_data() {
        return [
            { tag: "mirror group",
              values: { preview_resolution_text: "3840 × 2160", preview_mode_text: "Driver · 240 Hz" },
              width: 132, label: "3840 × 2160", value: "Driver · 240 Hz", weight: 400,
              colour: "on_surface" },
            { tag: "stream-only starting", values: { stream_only_selected: true, sunshine_state: 1,
                                                     sunshine_port: 47990 },
              width: 176, label: "LAN endpoint", value: "Starting", weight: 400,
              colour: "on_surface" },
            { tag: "stream-only started",
              values: { stream_only_selected: true, sunshine_state: 2, sunshine_port: 47990,
                        lan_endpoint_text: "192.168.1.20" },
              width: 176, label: "LAN endpoint", value: "192.168.1.20:47990", weight: 500,
              colour: "on_surface" },
            { tag: "stream-only started, no LAN",
              values: { stream_only_selected: true, sunshine_state: 2, sunshine_port: 47990,
                        lan_endpoint_text: "--" },
              width: 176, label: "LAN endpoint", value: "LAN unavailable", weight: 500,
              colour: "on_surface" },
            { tag: "stream-only started, port unknown",
              values: { stream_only_selected: true, sunshine_state: 2, sunshine_port: 0,
                        lan_endpoint_text: "192.168.1.20" },
              width: 176, label: "LAN endpoint", value: "--", weight: 500, colour: "on_surface" },
            { tag: "stream-only unavailable", values: { stream_only_selected: true, sunshine_state: 3 },
              width: 176, label: "LAN endpoint", value: "Unavailable", weight: 400,
              colour: "error" },
            { tag: "stream-only unavailable, running",
              values: { stream_only_selected: true, sunshine_state: 3, mapping_running: true },
              width: 176, label: "LAN endpoint", value: "Unavailable", weight: 400,
              colour: "on_primary_container" },
        ]
    }
    function test_lan_endpoint_line(data) {
        const shell = shown(data.values)
        const site = item(shell, "lan_endpoint_site")
        const label = item(shell, "lan_endpoint_label")
        const value = item(shell, "lan_endpoint_value")
        compare([site.width, label.width, value.width], [data.width, data.width, data.width])
        compare([label.text, value.text], [data.label, data.value])
        compare([probe.text(label, "name"), probe.text(value, "name")], [data.label, data.value])
        compare([label.font.weight, value.font.weight], [Font.Medium, data.weight])
        compare(value.color, Colours[data.colour])
        const running_ink = data.values.mapping_running ? Colours.on_primary_container
                                                        : Colours.on_surface
        compare(label.color, running_ink)
        compare([label.horizontalAlignment, value.elide], [Text.AlignRight, Text.ElideRight])
        // Centred as a pair, 3 apart, in the 32 of the 64-high panel.
        compare(value.y - (label.y + label.height), 3)
        fuzzyCompare(label.y + (value.y + value.height), 32, 1)
    }

    function test_busy_badge_follows_the_panel_height_data() {
        return [
            { tag: "64", attention: false, cell: 32, y: 6 },
            { tag: "80", attention: true, cell: 48, y: 14 },
        ]
    }
    function test_busy_badge_follows_the_panel_height(data) {
        const shell = shown({ mapping_busy: true, status_needs_attention: data.attention })
        const site = item(shell, "busy_badge_site")
        const indicator = item(shell, "busy_indicator")
        compare([site.y, site.width, site.height], [16, 24, data.cell])
        compare(rect_of(indicator), Qt.rect(0, data.y, 24, 20))
        compare(probe.role(indicator), "ProgressBar")
        compare(probe.text(indicator, "value"), "")
        verify(indicator.clip)
        compare(indicator.color, Colours.busy_rail)
        // The bar sweeps through the rail.
        const bar = item(shell, "busy_indicator_bar")
        const first = bar.x
        tryVerify(() => bar.x !== first)
        verify(bar.x >= -24 && bar.x <= 24)
    }

    // ---- Group strip ----

    function strip(values) {
        return shown(Object.assign({ group_strip_numbers: ["2", "3", "4"],
                                     group_strip_names: ["Desk", "TV", "Office"],
                                     group_strip_indices: [3, 4, 5], group_count: 6,
                                     max_mapping_groups: 16, selected_group_index: 4 },
                                   values))
    }

    function test_tiles_show_their_group() {
        const shell = strip({})
        const tiles = [0, 1, 2].map(i => item(shell, "group_tile_" + i))
        compare(tiles.map(t => t.x), [0, 100, 200])
        compare(rect_of(tiles[1]), Qt.rect(100, 0, 96, 40))
        compare(tiles.map(t => t.selected), [false, true, false])
        compare([tiles[0].color, tiles[1].color], [Colours.surface, Colours.primary_container])
        const touch = child_named(tiles[1], "group_tile_touch")
        const remove = child_named(tiles[1], "group_tile_remove_touch")
        compare([probe.text(touch, "name"), probe.text(remove, "name")],
                ["Open mapping group 3, TV", "Remove mapping group 3"])
        compare([probe.actions(touch), probe.actions(remove)], [["Press"], ["Press"]])
        compare(child_named(tiles[0], "group_tile_remove").opacity, 1)
        compare(item(shell, "add_group_button").x, 312)
    }

    function test_a_tile_click_or_press_selects_its_group_data() {
        return [
            { tag: "click", open: (tile) => probe.click(tile, 20, 20) },
            { tag: "accessibility press",
              open: (tile) => probe.do_press(child_named(tile, "group_tile_touch")) },
        ]
    }
    function test_a_tile_click_or_press_selects_its_group(data) {
        const shell = strip({})
        data.open(item(shell, "group_tile_1"))
        compare(shell.calls, ["select_mapping_group(4)"])
        shell.clear_calls()
        verify(shell.set("mapping_busy", true))
        data.open(item(shell, "group_tile_1"))
        verify(!probe.wheel(item(shell, "group_tile_1"), 0, -2))
        compare(shell.calls, [], "nothing while busy")
        verify(shell.set("mapping_busy", false))
        verify(shell.set("mapping_running", true))
        data.open(item(shell, "group_tile_2"))
        compare(shell.calls, ["select_mapping_group(5)"], "running does not block selection")
        verify(!item(shell, "group_tile_2").activeFocus && !shell.find("group_tile_touch").activeFocus)
    }

    function test_remove_asks_for_the_tiles_group_data() {
        return [
            { tag: "idle", values: {}, opacity: 1, pending: 4, raised: [] },
            { tag: "one group", values: { group_count: 1 }, opacity: 0, pending: -1,
              raised: ["select_mapping_group(4)"] },
            { tag: "running", values: { mapping_running: true }, opacity: 0.38, pending: -1,
              raised: ["select_mapping_group(4)"] },
            { tag: "index row missing", values: { group_strip_indices: [3] }, opacity: 1,
              pending: -1, raised: [] },
        ]
    }
    function test_remove_asks_for_the_tiles_group(data) {
        const shell = strip(data.values)
        const tile = item(shell, "group_tile_1")
        compare(child_named(tile, "group_tile_remove").opacity, data.opacity)
        probe.click(tile, 82, 20)
        compare(shell.win.pending_remove_group, data.pending)
        compare(shell.calls, data.raised)

        // The accessibility press asks as the click does; where the cross is off there is
        // nothing to press (the click there lands on the tile).
        verify(shell.set("pending_remove_group", -1))
        shell.clear_calls()
        compare(probe.do_press(child_named(tile, "group_tile_remove_touch")),
                data.tag === "idle" || data.tag === "index row missing")
        compare(shell.win.pending_remove_group, data.pending)
        compare(shell.calls, [])
    }

    function test_wheel_steps_the_selection_data() {
        return [
            { tag: "dy -2", dx: 0, dy: -2, accepted: true, raised: ["step_mapping_group(1)"] },
            { tag: "dx 2", dx: 2, dy: 0, accepted: true, raised: ["step_mapping_group(-1)"] },
            { tag: "diagonal", dx: 2, dy: -2, accepted: true, raised: ["step_mapping_group(1)"] },
            { tag: "dy -1", dx: 0, dy: -1, accepted: false, raised: [] },
        ]
    }
    function test_wheel_steps_the_selection(data) {
        const shell = strip({})
        compare(probe.wheel(item(shell, "group_tile_0"), data.dx, data.dy), data.accepted)
        compare(shell.calls, data.raised)
    }

    function test_add_group_refused_while_not_allowed_data() {
        return [
            { tag: "allowed", values: {}, raised: 3 },
            { tag: "running", values: { mapping_running: true }, raised: 0 },
            { tag: "16 of 16", values: { group_count: 16 }, raised: 0 },
        ]
    }
    function test_add_group_refused_while_not_allowed(data) {
        const shell = strip(data.values)
        const add = item(shell, "add_group_button")
        compare(rect_of(add), Qt.rect(312, 0, 40, 40))
        compare(add.opacity, data.raised ? 1 : 0.38)
        probe.click(add)
        probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
        compare(accessible(frame_of(add)), ["Add mapping group", !data.raised])
        probe.do_press(frame_of(add))
        compare(shell.calls.filter(c => c === "add_mapping_group()").length, data.raised)
    }

    // ---- Display settings button ----

    function test_display_settings_button_data() {
        return [
            { tag: "idle", busy: false, raised: ["open_display_settings_clicked()"] },
            { tag: "busy", busy: true, raised: [] },
        ]
    }
    function test_display_settings_button(data) {
        const shell = shown({ mapping_busy: data.busy })
        const button = item(shell, "display_settings_button")
        const touch = item(shell, "display_settings_touch")
        compare(rect_of(item(shell, "display_settings_button_site")), Qt.rect(16, 428, 352, 48))
        compare(rect_of(item(shell, "display_settings_gear")), Qt.rect(165, 13, 22, 22))
        compare(button.opacity, data.busy ? 0.38 : 1)
        compare(accessible(touch), ["Open Windows display settings", data.busy])
        compare(probe.actions(touch), data.busy ? [] : ["Press"])
        compare(probe.do_press(touch), !data.busy)
        compare(shell.calls, data.raised, "the press does what a click does")
        shell.clear_calls()
        probe.click(button)
        compare(shell.calls, data.raised)
        verify(!button.activeFocus && !touch.activeFocus, "takes no focus")
    }

    // ---- Colour scheme ----

    function test_a_scheme_flip_recolours_the_parts_in_place() {
        const shell = strip({ mapping_busy: true })
        const rail = item(shell, "busy_indicator")
        const badge = child_named(item(shell, "group_tile_0"), "group_tile_badge")
        const frame = item(shell, "display_settings_frame")
        const gear = item(shell, "display_settings_gear")
        const colours = () => [rail.color, badge.color, badge.children[0].color, frame.color,
                               frame.border.color, gear.fill].map(String)
        shell.set_scheme(2)
        compare(colours(), ["#49454f", "#cacaca", "#343236", "#1c1b1f", "#938f99", "#e6e1e5"])
        shell.set_scheme(1)
        compare(colours(), ["#c1bbc5", "#343236", "#ffffff", "#fffbfe", "#79747e", "#1c1b1f"])
        verify(item(shell, "busy_indicator") === rail, "the same badge")
    }

    function rect_of(item) {
        return Qt.rect(item.x, item.y, item.width, item.height)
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
}
