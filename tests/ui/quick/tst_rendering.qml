import QtQuick
import QtTest
import QuickAccess
import ZavoTest

UiTestCase {
    id: test
    name: "Rendering"

    InputProbe {
        id: probe
    }

    // ---- Fixture ----

    readonly property var row_names: ["high_performance_sampling_row", "full_frame_copy_row",
                                      "static_refresh_row"]
    readonly property var row_properties: ["group_high_performance_sampling",
                                           "group_full_frame_copy", "group_static_refresh"]

    function open_page(flags) {
        const shell = make_shell()
        for (const name in flags || {})
            verify(shell.set(name, flags[name]), name)
        verify(shell.set("current_page", 5))
        shell.show()
        tryCompare(shell.window, "active", true)
        const page = shell.find("RenderingPage")
        verify(page !== null)
        waitForItemPolished(shell.find("rendering_page_column"))
        return { shell: shell, page: page }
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
    function page_rect(page, item) {
        const at = item.mapToItem(page, 0, 0)
        return Qt.rect(at.x, at.y, item.width, item.height)
    }
    function space(shell) {
        return probe.press(shell.window, Qt.Key_Space, Qt.NoModifier, " ")
    }
    function ret(shell) {
        return probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
    }
    function focus_row(row) {
        child_named(row, "rendering_row_scope").forceActiveFocus()
    }

    // Each call the shell sees, with the three switch properties as they stood when it came.
    Component {
        id: call_log
        QtObject {
            required property FakeShell shell
            property var entries: []
            property Connections watch: Connections {
                target: shell
                function onCalls_changed() {
                    if (shell.calls.length)
                        entries.push([shell.calls[shell.calls.length - 1],
                                      test.row_properties.map(p => shell.text_of(p))])
                }
            }
        }
    }

    Component {
        id: made_page
        RenderingPage {}
    }

    // ---- Flips ----

    function test_a_flip_writes_its_property_then_raises_the_callback_once_data() {
        return [
            { tag: "click on full-frame copy", row: 1, act: (shell, row) => probe.click(row),
              focused: true },
            { tag: "click on the title text", row: 1, focused: true,
              act: (shell, row) => probe.click(child_named(row, "rendering_row_title")) },
            { tag: "Space on static refresh", row: 2,
              act: (shell, row) => { focus_row(row); verify(space(shell)) }, focused: true },
            { tag: "Return on high-performance sampling", row: 0,
              act: (shell, row) => { focus_row(row); verify(ret(shell)) }, focused: true },
            { tag: "accessibility toggle", row: 1, focused: false,
              act: (shell, row) => verify(probe.do_action(row, "Toggle")) },
        ]
    }
    function test_a_flip_writes_its_property_then_raises_the_callback_once(data) {
        const { shell } = open_page()
        const row = shell.find(row_names[data.row])
        const log = createTemporaryObject(call_log, test, { shell: shell })
        const expected = ["false", "false", "false"]
        expected[data.row] = "true"

        data.act(shell, row)

        compare(log.entries, [["rendering_settings_changed()", expected]],
                "the property holds the new value when the one callback arrives")
        compare(row.checked, true)
        compare(child_named(row, "rendering_row_scope").activeFocus, data.focused)
    }

    function test_two_quick_clicks_flip_twice() {
        const { shell } = open_page({ group_full_frame_copy: true })
        const row = shell.find("full_frame_copy_row")
        compare(row.checked, true, "the switch opens on the window's value")
        const log = createTemporaryObject(call_log, test, { shell: shell })
        probe.click(row)
        probe.click(row)
        compare(log.entries, [["rendering_settings_changed()", ["false", "false", "false"]],
                              ["rendering_settings_changed()", ["false", "true", "false"]]])
        compare(row.checked, true)
    }

    function test_an_outside_change_moves_the_knob_and_raises_nothing() {
        const { shell } = open_page()
        const row = shell.find("static_refresh_row")
        const knob = child_named(row, "rendering_row_knob")
        const track = child_named(row, "rendering_row_track")
        compare([knob.x, knob.y, knob.width, knob.height, knob.radius], [8, 8, 16, 16, 8])
        verify(shell.set("group_static_refresh", true))
        compare(row.checked, true)
        compare(String(track.color), String(Colours.strong), "the colours change at once")
        verify(knob.x < 24, "the knob moves over time: " + knob.x)
        tryCompare(knob, "x", 24)
        tryCompare(knob, "width", 24)
        compare([knob.y, knob.height, knob.radius], [4, 24, 12])
        compare(shell.calls, [])
        compare(shell.text_of("group_static_refresh"), "true")
    }

    // ---- Read-only ----

    function test_a_read_only_page_takes_no_input_data() {
        return [
            { tag: "running", flags: { mapping_running: true } },
            { tag: "busy", flags: { mapping_busy: true } },
        ]
    }
    function test_a_read_only_page_takes_no_input(data) {
        const { shell, page } = open_page(data.flags)
        compare(page.editable, false)
        for (const name of row_names) {
            const row = shell.find(name)
            compare(row.enabled, false, name)
            compare(probe.state(row, "disabled"), true, name)
            for (const part of ["rendering_row_title", "rendering_row_description",
                                "rendering_row_switch"])
                compare(child_named(row, part).opacity, 0.38, name + " " + part)

            probe.click(row)
            focus_row(row)
            verify(!child_named(row, "rendering_row_scope").activeFocus, "no focus " + name)
            space(shell)
            ret(shell)
            probe.do_action(row, "Toggle")
            probe.do_press(row)
            probe.hover(row)
            wait(150)  // longer than the highlight's easing
            compare(child_named(row, "rendering_row_highlight").opacity, 0, name)
            compare(row.checked, false, name)
        }
        compare(shell.calls, [])
        compare(row_properties.map(p => shell.text_of(p)), ["false", "false", "false"])

        const badge = shell.find("read_only_site").item
        verify(badge !== null)
        compare(page_rect(page, badge), Qt.rect(16, 344, 352, 28))
        compare(badge.text, "Read-only")
        compare(badge.font.pixelSize, 12)
        compare([probe.role(badge), probe.text(badge, "name")], ["StaticText", "Read-only"])
        compare(page_rect(page, shell.find("rendering_page_filler")), Qt.rect(16, 380, 352, 148))
    }

    function test_the_badge_follows_running_and_busy_while_open() {
        const { shell, page } = open_page()
        const site = shell.find("read_only_site")
        const filler = shell.find("rendering_page_filler")
        const card = shell.find("rendering_option_card")
        compare(site.item, null)
        compare(page_rect(page, filler), Qt.rect(16, 344, 352, 184))
        const steps = [
            { running: true, busy: true, badge: true, filler_y: 380 },
            { running: false, busy: true, badge: true, filler_y: 380 },
            { running: false, busy: false, badge: false, filler_y: 344 },
        ]
        for (const step of steps) {
            verify(shell.set("mapping_running", step.running))
            verify(shell.set("mapping_busy", step.busy))
            waitForItemPolished(shell.find("rendering_page_column"))
            const tag = JSON.stringify(step)
            compare(site.item !== null, step.badge, tag)
            compare(page_rect(page, filler).y, step.filler_y, tag)
            compare(page_rect(page, filler).height, 528 - step.filler_y, tag)
            compare(page_rect(page, card).y, 72, tag)
            compare(shell.find("full_frame_copy_row").enabled, !step.badge, tag)
        }
        probe.click(shell.find("full_frame_copy_row"))
        compare(shell.calls, ["rendering_settings_changed()"])
        compare(shell.text_of("group_full_frame_copy"), "true")
    }

    // ---- Back ----

    function test_back_and_escape_return_to_the_main_view_data() {
        const back = (shell) => shell.find("rendering_back_button")
        return [
            { tag: "click on Back", act: (shell) => probe.click(back(shell)) },
            { tag: "Space on Back",
              act: (shell) => { back(shell).forceActiveFocus(); verify(space(shell)) } },
            { tag: "Return on Back",
              act: (shell) => { back(shell).forceActiveFocus(); verify(ret(shell)) } },
            { tag: "accessibility press on Back", act: (shell) => verify(probe.do_press(back(shell))) },
            { tag: "Escape with a row focused",
              act: (shell) => {
                  focus_row(shell.find("full_frame_copy_row"))
                  verify(probe.press(shell.window, Qt.Key_Escape, Qt.NoModifier, "\x1b"))
              } },
            { tag: "Shift+Escape on Back",
              act: (shell) => {
                  back(shell).forceActiveFocus()
                  verify(probe.press(shell.window, Qt.Key_Escape, Qt.ShiftModifier, "\x1b"))
              } },
        ]
    }
    function test_back_and_escape_return_to_the_main_view(data) {
        const { shell } = open_page()
        data.act(shell)
        compare(shell.text_of("current_page"), "0")
        compare(existing(shell), ["MappingView"])
        compare(shell.calls, [], "no window callback")
    }

    function test_other_keys_pass_on_and_the_page_opens_with_the_focus() {
        const { shell, page } = open_page()
        verify(page.activeFocus, "the page holds the focus when it opens")

        // Tab runs from the page through Back and the three rows, then round to Back.
        const order = [shell.find("rendering_back_button")].concat(
            row_names.map(n => child_named(shell.find(n), "rendering_row_scope")))
        for (const item of order.concat([order[0]])) {
            probe.press(shell.window, Qt.Key_Tab, Qt.NoModifier, "\t")
            verify(item.focused !== undefined ? item.focused : item.activeFocus, item.objectName)
        }

        verify(!probe.press(shell.window, Qt.Key_A, Qt.NoModifier, "a"), "a row takes only its keys")
        shell.find("rendering_back_button").forceActiveFocus()
        verify(!probe.press(shell.window, Qt.Key_A, Qt.NoModifier, "a"))
        compare(shell.calls, [])
        compare(shell.text_of("current_page"), "5")
    }

    // ---- The group line, and a page whose window is gone ----

    function test_the_group_line_numbers_the_selected_group_data() {
        return [
            { tag: "first", index: 0, shown: "Group 1" },
            { tag: "third", index: 2, shown: "Group 3" },
            { tag: "the largest index", index: 2147483647, shown: "Group 2147483647" },
        ]
    }
    function test_the_group_line_numbers_the_selected_group(data) {
        const { shell, page } = open_page({ selected_group_index: data.index })
        const line = shell.find("rendering_group_line")
        compare(line.text, data.shown)
        compare([probe.role(line), probe.text(line, "name")], ["StaticText", data.shown])
        verify(shell.set("selected_group_index", 1))
        compare(line.text, "Group 2", "the line follows the selection at once")
    }

    function test_a_page_whose_window_is_gone() {
        const shell = make_shell()
        verify(shell.set("selected_group_index", 2))
        verify(shell.set("mapping_running", true))
        const page = createTemporaryObject(made_page, test, { win: shell.win })
        compare([page.editable, page.group_number], [false, 3])
        shell.drop_window()
        compare(page.win, null)
        compare([page.editable, page.group_number], [true, 1])
        compare(child_named(page, "rendering_group_line").text, "Group 1")
        page.back()
        page.option_changed()
        child_named(page, "full_frame_copy_row").toggle()
        compare(shell.calls, [])
    }

    // ---- Layout, colours, assistive technology ----

    function test_the_page_layout_and_colours() {
        const { shell, page } = open_page({ group_high_performance_sampling: true })
        compare(page_rect(page, shell.find("rendering_header_row")), Qt.rect(16, 16, 352, 48))
        compare(page_rect(page, shell.find("rendering_back_button")), Qt.rect(16, 16, 80, 48))
        compare(page_rect(page, shell.find("rendering_title_column")), Qt.rect(104, 16, 264, 48))
        const title = shell.find("rendering_title")
        const line = shell.find("rendering_group_line")
        compare(title.font.pixelSize, 22)
        compare(title.font.weight, Font.Medium)
        compare(line.font.pixelSize, 12)
        // The title and the group line, centred as a block in the 48.
        const top = page_rect(page, title).y - 16
        const bottom = 48 - (page_rect(page, line).y - 16 + line.height)
        verify(Math.abs(top - bottom) <= 1, top + " above, " + bottom + " below")
        compare(page_rect(page, line).y, page_rect(page, title).y + title.height)

        const card = shell.find("rendering_option_card")
        compare(page_rect(page, card), Qt.rect(16, 72, 352, 264))
        compare(card.radius, 16)
        for (let i = 0; i < 3; ++i) {
            const row = shell.find(row_names[i])
            compare(page_rect(page, row), Qt.rect(16, 72 + 88 * i, 352, 88), row_names[i])
            compare(page_rect(row, child_named(row, "rendering_row_switch")),
                    Qt.rect(284, 28, 52, 32))
            const texts = child_named(row, "rendering_row_texts")
            compare([texts.x, texts.width, texts.height], [16, 252, 88])
            const t = child_named(row, "rendering_row_title")
            const d = child_named(row, "rendering_row_description")
            compare(d.y, t.y + t.height + 4)
            verify(Math.abs(t.y - (88 - d.y - d.height)) <= 1, "texts centred in " + row_names[i])
        }
        compare(child_named(shell.find(row_names[0]), "rendering_row_description").text,
                "Legacy filter", "the same in both positions")

        // Colours in both schemes, switched while the page shows.
        const on = child_named(shell.find(row_names[0]), "rendering_row_track")
        const off = child_named(shell.find(row_names[1]), "rendering_row_track")
        const schemes = [
            { scheme: 2, page: "#2a282d", card: "#1c1b1f", text: "#e6e1e5",
              on: ["#cacaca", "#cacaca", "#343236"], off: ["#2a282d", "#938f99", "#938f99"] },
            { scheme: 1, page: "#f8f3f9", card: "#fffbfe", text: "#1c1b1f",
              on: ["#343236", "#343236", "#ffffff"], off: ["#f8f3f9", "#79747e", "#79747e"] },
        ]
        for (const s of schemes) {
            shell.set_scheme(s.scheme)
            compare(String(shell.find("rendering_page_background").color), s.page)
            compare(String(card.color), s.card)
            for (const item of [title, line, child_named(shell.find(row_names[2]),
                                                         "rendering_row_title")])
                compare(String(item.color), s.text, item.objectName)
            compare([String(on.color), String(on.border.color), String(on.children[0].color)],
                    s.on, "switch on")
            compare([String(off.color), String(off.border.color), String(off.children[0].color)],
                    s.off, "switch off")
            compare(String(child_named(shell.find(row_names[0]), "rendering_row_highlight").color),
                    s.text)
        }
    }

    function test_the_row_highlight() {
        const { shell } = open_page()
        const row = shell.find("full_frame_copy_row")
        const highlight = child_named(row, "rendering_row_highlight")
        compare(highlight.radius, 12)
        probe.hover(row)
        tryCompare(highlight, "opacity", 0.08)
        focus_row(row)
        tryCompare(highlight, "opacity", 0.12)
        verify(shell.set("mapping_busy", true))
        tryCompare(highlight, "opacity", 0)
    }

    function test_what_assistive_technology_reads() {
        const { shell } = open_page({ group_static_refresh: true })
        const back = shell.find("rendering_back_button")
        compare([probe.role(back), probe.text(back, "name")], ["Button", "Back to quick access"])
        compare(probe.state(back, "disabled"), false)
        const title = shell.find("rendering_title")
        compare([probe.role(title), probe.text(title, "name")], ["StaticText", "Rendering"])
        verify(!probe.actions(title).includes("Press"))
        const expected = [["High-performance sampling", "Legacy filter", false],
                          ["Full-frame copy", "Copy the entire frame", false],
                          ["Static refresh", "Refresh unchanged frames", true]]
        for (let i = 0; i < 3; ++i) {
            const row = shell.find(row_names[i])
            compare([probe.role(row), probe.text(row, "name"), probe.text(row, "description"),
                     probe.state(row, "checkable"), probe.state(row, "checked"),
                     probe.state(row, "disabled")],
                    ["CheckBox", expected[i][0], expected[i][1], true, expected[i][2], false],
                    row_names[i])
            verify(probe.actions(row).includes("Toggle"), row_names[i])
        }
        // The second switch's action flips only the second row.
        verify(probe.do_action(shell.find(row_names[1]), "Toggle"))
        compare(row_properties.map(p => shell.text_of(p)), ["false", "true", "true"])
        compare(probe.state(shell.find(row_names[1]), "checked"), true)
        compare(shell.calls, ["rendering_settings_changed()"])
    }
}
