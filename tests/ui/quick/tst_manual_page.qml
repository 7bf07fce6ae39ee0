import QtQuick
import QtTest
import QuickAccess
import ZavoTest

UiTestCase {
    id: test
    name: "ManualPage"

    InputProbe {
        id: probe
    }

    // ---- Fixture ----

    function open_page(values) {
        const shell = make_shell()
        for (const name in values || {})
            verify(shell.set(name, values[name]), name)
        verify(shell.set("current_page", 3))
        shell.show()
        tryCompare(shell.window, "active", true)
        const page = shell.find("ManualReferencePage")
        verify(page !== null)
        page.forceActiveFocus()
        laid_out(shell)
        return { shell: shell, page: page }
    }
    function laid_out(shell) {
        for (const name of ["manual_page_column", "manual_scroll_content", "manual_form_column",
                            "manual_diagonal_row", "manual_choice_row", "manual_status_column"])
            waitForItemPolished(shell.find(name))
    }
    function edit_of(shell, name) {
        const item = shell.find(name)
        return item.line_edit !== undefined ? item.line_edit : item
    }
    function type(shell, keys) {
        for (const key of keys) {
            if (key >= "0" && key <= "9")
                probe.press(shell.window, Qt.Key_0 + Number(key), Qt.NoModifier, key)
            else if (key === ".")
                probe.press(shell.window, Qt.Key_Period, Qt.NoModifier, key)
        }
    }
    function page_rect(page, item) {
        const at = item.mapToItem(page, 0, 0)
        return Qt.rect(at.x, at.y, item.width, item.height)
    }
    function focused(item) {
        return item.focused !== undefined ? item.focused : item.activeFocus
    }
    // Opens the drop-down, moves `downs` rows and picks.
    function pick(shell, name, downs) {
        const box = shell.find(name)
        box.open()
        tryCompare(box, "popup_open", true)
        for (let i = 0; i < downs; ++i)
            probe.press(shell.window, Qt.Key_Down, Qt.NoModifier, "")
        probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
        tryCompare(box, "popup_open", false)
    }

    // Each call the shell sees, with the named window property as it stood when it arrived.
    Component {
        id: call_log
        QtObject {
            required property FakeShell shell
            required property string watched
            property var entries: []
            property Connections watch: Connections {
                target: shell
                function onCalls_changed() {
                    if (shell.calls.length)
                        entries.push(shell.calls[shell.calls.length - 1] + " "
                                     + shell.text_of(watched))
                }
            }
        }
    }

    // ---- The page ----

    function test_the_status_box_takes_its_height_from_the_scroll_area_data() {
        return [
            { tag: "no error", error: "", status: 64, area: 328, body: "All values use pixels or millimetres" },
            { tag: "a blank", error: " ", status: 84, area: 308, body: " " },
            { tag: "an error", error: "Diagonal must be between 0.4 and 393.7 inches", status: 84,
              area: 308, body: "Diagonal must be between 0.4 and 393.7 inches" },
        ]
    }
    function test_the_status_box_takes_its_height_from_the_scroll_area(data) {
        const { shell, page } = open_page({ config_error_text: data.error })
        const at = (name) => page_rect(page, shell.find(name))
        compare(at("manual_header_row"), Qt.rect(16, 16, 352, 48))
        compare(at("manual_title"), Qt.rect(104, 16, 264, 48))
        compare(at("manual_scroll_area"), Qt.rect(16, 72, 352, data.area))
        compare(at("manual_scroll"), Qt.rect(16, 72, 340, data.area - 12))
        compare(at("manual_status_box"), Qt.rect(16, 80 + data.area, 352, data.status))
        compare(at("manual_save_button"), Qt.rect(16, 480, 352, 48))
        const scroll = shell.find("manual_scroll")
        compare([scroll.contentWidth, scroll.contentHeight], [340, data.area - 12])
        compare([shell.find("manual_vertical_bar").visible,
                 shell.find("manual_horizontal_bar").visible], [false, false])
        // The heading is always the title; the body the error, else the subtitle.
        compare(shell.find("manual_status_heading").text, "Enter display measurements")
        compare(shell.find("manual_status_body").text, data.body)
        const wrong = data.error !== ""
        for (const scheme of [2, 1]) {
            shell.set_scheme(scheme)
            compare(String(shell.find("manual_status_box").color),
                    String(wrong ? Colours.error_container : Colours.primary_container))
            for (const name of ["manual_status_heading", "manual_status_body"]) {
                compare(String(shell.find(name).color),
                        String(wrong ? Colours.on_error_container : Colours.on_primary_container))
            }
        }
        // The pair sits centred in the box, 2 apart, 328 wide at 12.
        const heading = at("manual_status_heading")
        const body = at("manual_status_body")
        compare([heading.x, body.x, body.width], [28, 28, 328])
        compare(body.y, heading.y + heading.height + 2)
        compare(heading.y - (80 + data.area), (80 + data.area + data.status) - (body.y + body.height))

        // The shell clearing or setting the error moves the box and the area at once.
        verify(shell.set("config_error_text", wrong ? "" : "x"))
        laid_out(shell)
        compare(at("manual_scroll_area").height, wrong ? 328 : 308)
        compare(at("manual_save_button").y, 480)
    }

    function test_the_card_rows() {
        const { shell, page } = open_page({})
        const at = (name) => page_rect(page, shell.find(name))
        compare(at("manual_form_card"), Qt.rect(16, 72, 340, 200))
        compare(at("manual_card_heading"), Qt.rect(28, 84, 316, 20))
        compare([at("manual_size_row").y, at("manual_diagonal_row").y,
                 at("manual_choice_row").y].map(y => y - 72), [36, 88, 140])
        compare(at("manual_width_field"), Qt.rect(28, 108, 154, 48))
        compare(at("manual_height_field"), Qt.rect(190, 108, 154, 48))
        const diagonal = at("manual_diagonal_field")
        verify(diagonal.width >= 120)
        compare(at("manual_ratio_choice").x, diagonal.x + diagonal.width + 8)
        compare(at("manual_ratio_choice").x + at("manual_ratio_choice").width, 344)
        compare(at("manual_direction_drop_down"), Qt.rect(28, 212, 154, 48))
        compare(at("manual_strategy_drop_down"), Qt.rect(190, 212, 154, 48))
        // Every ratio fits its narrow box whole.
        const value = shell.find("manual_ratio_drop_down").children[0].children[0]
        for (let i = 0; i < 6; ++i) {
            verify(shell.set("reference_ratio_index", i))
            verify(!value.truncated, value.text + " in " + value.width)
        }
        // The lists: six rows scroll in five, four and three do not.
        for (const [name, height] of [["manual_ratio_drop_down", 244],
                                      ["manual_direction_drop_down", 196],
                                      ["manual_strategy_drop_down", 148]]) {
            const box = shell.find(name)
            box.open()
            tryCompare(box, "popup_open", true)
            let popup = null
            for (let i = 0; i < box.data.length; ++i) {
                if (box.data[i].objectName === "drop_down_popup")
                    popup = box.data[i]
            }
            compare(popup.height, height, name)
            box.close()
            tryCompare(box, "popup_open", false)
        }
    }

    function test_save_follows_savable_and_the_configuration_data() {
        return [
            { tag: "savable", savable: true, invalid: false, on: true },
            { tag: "not savable", savable: false, invalid: false, on: false },
            { tag: "configuration invalid", savable: true, invalid: true, on: false },
            { tag: "neither", savable: false, invalid: true, on: false },
        ]
    }
    function test_save_follows_savable_and_the_configuration(data) {
        const { shell } = open_page({ geometry_savable: data.savable,
                                      config_invalid: data.invalid })
        const save = shell.find("manual_save_button")
        compare(save.enabled, data.on)
        compare(probe.state(save, "disabled"), !data.on)
        probe.click(save)
        save.forceActiveFocus()
        probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
        probe.do_press(save)
        compare(shell.calls, data.on ? Array(3).fill("save_manual_reference()") : [])
        // The window's flags alone decide it.
        verify(shell.set("geometry_savable", true))
        verify(shell.set("config_invalid", false))
        compare(save.enabled, true)
    }

    function test_the_save_label_follows_the_route_at_once() {
        const { shell } = open_page({ stream_only_selected: true })
        const save = shell.find("manual_save_button")
        compare([save.text, probe.text(save, "name")],
                ["Save reference", "Save manual streaming reference display"])
        verify(shell.set("stream_only_selected", false))
        compare([save.text, probe.text(save, "name")],
                ["Save plan", "Save planned virtual display geometry"])
        verify(shell.set("stream_only_selected", true))
        compare(save.text, "Save reference")
        compare(shell.calls, [])
    }

    // ---- Routing ----

    function test_each_edit_and_pick_is_written_then_reported_data() {
        return [
            { tag: "strategy Integer", watched: "sizing_strategy_index",
              act: (shell) => pick(shell, "manual_strategy_drop_down", 2),
              log: ["manual_reference_edited() 2", "manual_reference_preset_picked() 2"] },
            { tag: "orientation flipped", watched: "reference_direction_index",
              act: (shell) => pick(shell, "manual_direction_drop_down", 1),
              log: ["manual_reference_preset_picked() 1"] },
            { tag: "ratio 4:3", watched: "reference_ratio_index",
              act: (shell) => pick(shell, "manual_ratio_drop_down", 3),
              log: ["manual_reference_preset_picked() 3"] },
            { tag: "two characters in the diagonal", watched: "reference_diagonal_text",
              act: (shell) => {
                  edit_of(shell, "manual_diagonal_field").forceActiveFocus()
                  type(shell, "27")
              },
              log: ['manual_reference_preset_picked() "2"',
                    'manual_reference_preset_picked() "27"'] },
            { tag: "a digit in the width", watched: "reference_width_text",
              act: (shell) => {
                  edit_of(shell, "manual_width_field").forceActiveFocus()
                  type(shell, "3")
              },
              log: ['manual_reference_preset_picked() "3"'] },
            { tag: "the height's suggestion by Tab", watched: "reference_height_text",
              act: (shell) => {
                  verify(shell.set("reference_height_suggestion", "1440"))
                  edit_of(shell, "manual_height_field").forceActiveFocus()
                  probe.press(shell.window, Qt.Key_Tab, Qt.NoModifier, "\t")
                  verify(edit_of(shell, "manual_diagonal_field").activeFocus, "focus moved on")
              },
              log: ['manual_reference_preset_picked() "1440"'] },
        ]
    }
    function test_each_edit_and_pick_is_written_then_reported(data) {
        const { shell } = open_page({})
        const log = createTemporaryObject(call_log, test, { shell: shell, watched: data.watched })
        data.act(shell)
        compare(log.entries, data.log)
    }

    function test_keys_on_the_page() {
        const { shell, page } = open_page({})
        const box = shell.find("manual_direction_drop_down")
        box.open()
        tryCompare(box, "popup_open", true)
        probe.press(shell.window, Qt.Key_Escape, Qt.NoModifier, "\x1b")
        tryCompare(box, "popup_open", false)
        compare(shell.calls, [], "the open list closes only")

        for (const modifiers of [Qt.NoModifier, Qt.ShiftModifier, Qt.ControlModifier,
                                 Qt.AltModifier]) {
            page.forceActiveFocus()
            verify(probe.press(shell.window, Qt.Key_Escape, modifiers, "\x1b"))
        }
        edit_of(shell, "manual_diagonal_field").forceActiveFocus()
        verify(probe.press(shell.window, Qt.Key_Escape, Qt.NoModifier, "\x1b"))
        compare(shell.calls, Array(5).fill("manual_reference_back()"))

        shell.clear_calls()
        for (const name of ["manual_width_field", "manual_height_field",
                            "manual_diagonal_field"]) {
            edit_of(shell, name).forceActiveFocus()
            probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
        }
        compare(shell.calls, [], "Return in a field raises nothing")
        shell.find("manual_back_button").forceActiveFocus()
        verify(!probe.press(shell.window, Qt.Key_A, Qt.NoModifier, "a"), "other keys go on")

        const back = shell.find("manual_back_button")
        probe.click(back)
        verify(back.focused, "a click focuses Back first")
        probe.press(shell.window, Qt.Key_Space, Qt.NoModifier, " ")
        verify(probe.do_press(back))
        compare(shell.calls, Array(3).fill("manual_reference_back()"))
    }

    // ---- Opening ----

    function test_each_opening_shows_the_window_values_and_starts_at_the_top() {
        const { shell } = open_page({ reference_width_text: "2560",
                                      reference_diagonal_text: "27",
                                      reference_ratio_index: 5, reference_direction_index: 3,
                                      sizing_strategy_index: 1 })
        compare(edit_of(shell, "manual_width_field").text, "2560")
        compare(edit_of(shell, "manual_height_field").text, "")
        compare(edit_of(shell, "manual_diagonal_field").text, "27")
        compare(shell.find("manual_ratio_drop_down").current_value, "32:9")
        compare(shell.find("manual_direction_drop_down").current_value,
                "Portrait (counter-clockwise)")
        compare(shell.find("manual_strategy_drop_down").current_value, "Rounded")
        shell.find("manual_scroll").contentY = 40

        verify(shell.set("current_page", 0))
        verify(shell.set("reference_height_text", "1440"))
        verify(shell.set("reference_ratio_index", 6))
        verify(shell.set("sizing_strategy_index", -1))
        verify(shell.set("current_page", 3))
        laid_out(shell)
        compare(shell.find("manual_scroll").contentY, 0)
        compare(edit_of(shell, "manual_height_field").text, "1440")
        compare(shell.find("manual_ratio_drop_down").current_value, "", "outside the list")
        compare(probe.text(shell.find("manual_ratio_drop_down").children[0], "value"), "")
        compare(shell.find("manual_strategy_drop_down").current_value, "")
        compare(shell.calls, [])

        // An index outside the list still opens it, and a pick mends it.
        const box = shell.find("manual_ratio_drop_down")
        box.open()
        tryCompare(box, "popup_open", true)
        let list = null
        for (let i = 0; i < box.data.length; ++i) {
            if (box.data[i].objectName === "drop_down_popup")
                list = box.data[i].contentItem
        }
        probe.click(list.itemAtIndex(1))
        tryCompare(box, "popup_open", false)
        compare(shell.text_of("reference_ratio_index"), "1")
        compare(box.current_value, "16:10")
        compare(shell.calls, ["manual_reference_preset_picked()"])
    }

    function test_the_tab_order_and_what_assistive_technology_reads() {
        const { shell, page } = open_page({})
        const order = ["manual_back_button", "manual_width_field", "manual_height_field",
                       "manual_diagonal_field", "manual_ratio_drop_down",
                       "manual_direction_drop_down", "manual_strategy_drop_down"]
        verify(page.activeFocus)
        for (const name of order) {
            probe.press(shell.window, Qt.Key_Tab, Qt.NoModifier, "\t")
            verify(focused(edit_of(shell, name)), name)
        }
        // Save is disabled until the shell finds the geometry savable, so Tab passes it by.
        verify(shell.set("geometry_savable", true))
        probe.press(shell.window, Qt.Key_Tab, Qt.NoModifier, "\t")
        verify(focused(shell.find("manual_save_button")))

        const reads = [
            ["manual_back_button", "Button", "Back to quick access"],
            ["manual_title", "StaticText", "Manual reference"],
            ["manual_card_heading", "StaticText", "Reference display"],
            ["manual_width_field", "EditableText", "Reference display width in pixels"],
            ["manual_height_field", "EditableText", "Reference display height in pixels"],
            ["manual_diagonal_field", "EditableText", "Reference display diagonal in inches"],
            ["manual_status_heading", "StaticText", "Enter display measurements"],
            ["manual_status_body", "StaticText", "All values use pixels or millimetres"],
            ["manual_save_button", "Button", "Save planned virtual display geometry"],
        ]
        for (const [name, role, label] of reads) {
            const item = edit_of(shell, name)
            compare([probe.role(item), probe.text(item, "name")], [role, label], name)
        }
        verify(shell.set("reference_width_suggestion", "2560"))
        compare(probe.text(edit_of(shell, "manual_width_field"), "description"),
                "Suggested 2560. Press Tab to accept.")
        compare(probe.text(edit_of(shell, "manual_diagonal_field"), "description"),
                "Diagonal in")
        for (const [name, label] of [["manual_ratio_drop_down",
                                      "Reference display physical aspect ratio"],
                                     ["manual_direction_drop_down",
                                      "Reference display orientation"],
                                     ["manual_strategy_drop_down",
                                      "Virtual display sizing strategy"]]) {
            const frame = shell.find(name).children[0]
            compare([probe.role(frame), probe.text(frame, "name")], ["ComboBox", label])
            compare(probe.actions(frame), ["ShowMenu"])
        }
        compare(shell.calls, [])
    }
}
