import QtQuick
import QtTest
import QuickAccess
import ZavoTest

UiTestCase {
    id: test
    name: "Displays"

    InputProbe {
        id: probe
    }

    // ---- Fixture ----

    // n rows; row i is display "D<i>" with what `fields[i]` adds.
    function rows(n, fields) {
        const made = []
        for (let i = 0; i < n; ++i) {
            made.push(Object.assign({ display_id: "D" + i, display_name: "Display " + i,
                                      resolution_text: "1920 × 1080",
                                      source_text: "EDID · 60", size_text: "527 × 296 mm" },
                                    (fields || {})[i] || {}))
        }
        return made
    }
    function open_page(row_list, flags) {
        const shell = make_shell()
        for (const name in flags || {})
            verify(shell.set(name, flags[name]), name)
        verify(shell.set("display_rows", row_list))
        verify(shell.set("current_page", 1))
        shell.show()
        tryCompare(shell.window, "active", true)
        const page = shell.find("DisplaysPage")
        verify(page !== null)
        page.forceActiveFocus()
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
    // The boxes lay themselves out before the next frame.
    function laid_out(shell) {
        for (const name of ["displays_page_column", "displays_row_column"])
            waitForItemPolished(shell.find(name))
    }
    function row_item(shell, i) {
        return shell.find("display_rows").itemAt(i)
    }
    function part(shell, i, name) {
        return child_named(row_item(shell, i), name)
    }
    function page_rect(page, item) {
        const at = item.mapToItem(page, 0, 0)
        return Qt.rect(at.x, at.y, item.width, item.height)
    }
    function type(shell, keys) {
        for (const key of keys) {
            if (key === "\b")
                probe.press(shell.window, Qt.Key_Backspace, Qt.NoModifier, "\b")
            else
                probe.press(shell.window, Qt.Key_0 + Number(key), Qt.NoModifier, key)
        }
    }

    // Each call the shell sees, with the rows as they stood when it arrived.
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
                                      shell.text_of("display_rows")])
                }
            }
        }
    }
    // The text of row `i` in the shell's rows text.
    function row_text_of(rows_text, i) {
        return rows_text.slice(1, -1).split("}, {")[i]
    }

    // ---- Row edits ----

    function test_each_row_edit_writes_the_row_then_raises_its_callback_data() {
        const choose_21_9 = (shell, row) => {
            const box = child_named(row, "aspect_drop_down")
            box.open()
            tryCompare(box, "popup_open", true)
            for (let i = 0; i < 4; ++i)  // from 16:9 down to 21:9
                probe.press(shell.window, Qt.Key_Down, Qt.NoModifier, "")
            probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
            tryCompare(box, "popup_open", false)
        }
        return [
            { tag: "typing 2 then 7", start: { aspect_index: 2 }, field: "diagonal_field",
              act: (shell) => type(shell, "27"),
              raised: ['set_display_row_value(1, "2", 2)', 'set_display_row_value(1, "27", 2)'],
              written: ['diagonal_text: "2"', 'diagonal_text: "27"'],
              text: "27", aspect_enabled: true },
            { tag: "deleting the last character", start: { diagonal_text: "7", aspect_index: 3 },
              field: "diagonal_field", act: (shell) => type(shell, "\b"),
              raised: ["clear_display_row_value(1)"], written: ['diagonal_text: ""'],
              text: "", aspect_enabled: false },
            { tag: "choosing 21:9", start: { diagonal_text: "24", aspect_index: 1 },
              field: "aspect_drop_down", act: choose_21_9,
              raised: ['set_display_row_value(1, "24", 5)'], written: ["aspect_index: 5"],
              text: "24", aspect_enabled: true },
            { tag: "emptying the refresh rate", start: { refresh_text: "75" },
              field: "refresh_field", act: (shell) => type(shell, "\b\b"),
              raised: ['set_display_row_refresh(1, "7")', 'set_display_row_refresh(1, "")'],
              written: ['refresh_text: "7"', 'refresh_text: ""'], text: "",
              aspect_enabled: false },
            { tag: "assistive set-value", start: { aspect_index: 4 }, field: "diagonal_field",
              act: (shell, row) => probe.set_value(child_named(row, "diagonal_field"), "31.5"),
              raised: ['set_display_row_value(1, "31.5", 4)'],
              written: ['diagonal_text: "31.5"'], text: "31.5", aspect_enabled: true },
        ]
    }
    function test_each_row_edit_writes_the_row_then_raises_its_callback(data) {
        const { shell, page } = open_page(rows(3, { 1: data.start }))
        const row = row_item(shell, 1)
        const field = child_named(row, data.field)
        field.forceActiveFocus()
        if (field.cursorPosition !== undefined)
            field.cursorPosition = field.text.length
        const others = [0, 2].map(i => row_text_of(shell.text_of("display_rows"), i))
        const log = createTemporaryObject(call_log, test, { shell: shell })

        data.act(shell, row)

        compare(log.entries.map(e => e[0]), data.raised)
        for (let i = 0; i < data.written.length; ++i) {
            verify(row_text_of(log.entries[i][1], 1).includes(", " + data.written[i]),
                   "row 1 holds " + data.written[i] + " when the callback arrives: " +
                   log.entries[i][1])
        }
        compare([0, 2].map(i => row_text_of(shell.text_of("display_rows"), i)), others,
                "the other rows are untouched")
        compare(row_item(shell, 1), row, "the row stays the same item")
        const shown = data.field === "aspect_drop_down" ? child_named(row, "diagonal_field")
                                                        : field
        compare(shown.text, data.text)
        compare(child_named(row, "aspect_drop_down").enabled, data.aspect_enabled)
        if (data.field !== "aspect_drop_down") {
            verify(field.activeFocus, "the field keeps the focus")
            compare(field.cursorPosition, field.text.length, "and its caret")
        } else {
            compare(child_named(row, "aspect_drop_down").current_value, "21:9")
        }
    }

    function test_the_shell_rewriting_a_row_shows_in_its_widgets() {
        const { shell } = open_page(rows(2, { 1: { diagonal_text: "27", aspect_index: 1 } }))
        const row = row_item(shell, 1)
        verify(shell.set("display_rows", rows(2, { 1: {
            diagonal_text: "32", refresh_text: "120", aspect_index: 6,
            problem_text: "Refresh rate is too large" } })))
        compare(row_item(shell, 1), row)
        compare(part(shell, 1, "diagonal_field").text, "32")
        compare(part(shell, 1, "refresh_field").text, "120")
        compare(part(shell, 1, "aspect_drop_down").current_value, "32:9")
        compare(part(shell, 1, "detail_text").text, "Refresh rate is too large")
        compare(String(part(shell, 1, "detail_text").color), String(Colours.error))
        compare(shell.calls, [], "values from the shell raise nothing")

        // The shell's answer to a clear: no diagonal and Native.
        verify(shell.set("display_rows", rows(2, { 1: { edid_diagonal_text: "23.8" } })))
        compare(part(shell, 1, "diagonal_field").text, "")
        compare(part(shell, 1, "diagonal_field").placeholderText, "23.8")
        compare(part(shell, 1, "aspect_drop_down").current_value, "Native")
        compare(part(shell, 1, "aspect_drop_down").enabled, false)
        compare(part(shell, 1, "detail_text").text, "EDID · 527 × 296 mm")
        compare(String(part(shell, 1, "detail_text").color), String(Colours.on_surface))
        compare(part(shell, 0, "diagonal_field").placeholderText, "Size")
        compare(part(shell, 0, "refresh_field").placeholderText, "EDID · 60")
    }

    function test_a_locked_page_takes_no_edit_data() {
        return [
            { tag: "mapping running", flag: "mapping_running" },
            { tag: "mapping busy", flag: "mapping_busy" },
            { tag: "overrides invalid", flag: "display_overrides_invalid" },
        ]
    }
    function test_a_locked_page_takes_no_edit(data) {
        const start = rows(2, { 1: { diagonal_text: "27", refresh_text: "60", aspect_index: 1 } })
        const { shell, page } = open_page(start)
        const before = shell.text_of("display_rows")
        const diagonal = part(shell, 1, "diagonal_field")
        diagonal.forceActiveFocus()
        verify(shell.set(data.flag, true))
        compare(page.locked, true)
        for (const name of ["diagonal_field", "refresh_field", "aspect_drop_down"])
            compare(part(shell, 1, name).enabled, false, name)
        verify(!diagonal.activeFocus, "the disabled field lets the focus go")

        diagonal.forceActiveFocus()
        type(shell, "5\b")
        probe.set_value(diagonal, "30")
        probe.set_value(part(shell, 1, "refresh_field"), "")
        verify(!probe.do_action(part(shell, 1, "aspect_drop_down"), "ShowMenu") ||
               !part(shell, 1, "aspect_drop_down").popup_open)
        compare([diagonal.text, part(shell, 1, "refresh_field").text], ["27", "60"])
        compare(shell.text_of("display_rows"), before)
        compare(shell.calls, [])

        verify(shell.set(data.flag, false))
        compare(diagonal.enabled, true)
        compare(part(shell, 1, "aspect_drop_down").enabled, true)
    }

    function test_an_edit_arriving_while_the_page_closes_changes_nothing() {
        const { shell } = open_page(rows(2))
        const before = shell.text_of("display_rows")
        const diagonal = part(shell, 1, "diagonal_field")
        const refresh = part(shell, 1, "refresh_field")
        verify(shell.set("current_page", 0))
        verify(diagonal !== null && refresh !== null, "the closed page's fields linger a while")
        probe.set_value(diagonal, "30")
        probe.set_value(refresh, "75")
        compare(shell.text_of("display_rows"), before)
        compare(shell.calls, [])
    }

    // ---- The page ----

    function test_the_page_column_and_the_list() {
        const { shell, page } = open_page([])
        const list = shell.find("displays_list")
        const bar = shell.find("displays_scroll_bar")
        const placeholder = shell.find("no_displays_site").item
        verify(placeholder !== null)
        compare(placeholder.text, "No displays")
        compare(probe.role(placeholder), "StaticText")
        compare(probe.text(placeholder, "name"), "No displays")
        compare(page_rect(page, placeholder).x, 16)
        compare(page_rect(page, placeholder).y, 72)
        compare(placeholder.width, 340)
        compare(bar.visible, false)
        compare(shell.find("reread_button").enabled, true)

        compare(page_rect(page, shell.find("displays_header_row")), Qt.rect(16, 16, 352, 48))
        compare(page_rect(page, shell.find("displays_back_button")), Qt.rect(16, 16, 80, 48))
        compare(page_rect(page, shell.find("displays_title")), Qt.rect(104, 16, 264, 48))
        compare(page_rect(page, shell.find("displays_list_area")), Qt.rect(16, 72, 352, 400))
        compare(page_rect(page, list), Qt.rect(16, 72, 340, 388))
        compare(page_rect(page, shell.find("reread_button")), Qt.rect(16, 480, 96, 48))
        compare(page_rect(page, shell.find("save_button")), Qt.rect(272, 480, 96, 48))

        // Rows arriving replace the placeholder; nine overflow the list.
        verify(shell.set("display_rows", rows(9)))
        laid_out(shell)
        compare(shell.find("no_displays_site").item, null)
        compare(shell.find("display_rows").count, 9)
        compare(page_rect(page, row_item(shell, 0)), Qt.rect(16, 72, 340, 184))
        compare(page_rect(page, row_item(shell, 1)), Qt.rect(16, 264, 340, 184))
        // Nine rows and the filler, 8 apart.
        compare([list.contentWidth, list.contentHeight], [340, 9 * 184 + 9 * 8])
        compare(bar.visible, true)
        compare(page_rect(page, bar), Qt.rect(360, 72, 8, 388))
        // The third row's chevron lies below the visible part (its point at page 322, 534):
        // nothing of it shows below the footer (whose shadow ends at 532).
        const background = String(shell.pixel(5, 5))
        for (const [x, y] of [[321, 533], [322, 534], [323, 533]])
            compare(String(shell.pixel(x, y)), background, "page at " + x + ", " + y)
        list.contentY = list.contentHeight - list.height
        compare(page_rect(page, row_item(shell, 8)).y, 72 + 388 - 8 - 184)
        compare(page_rect(page, shell.find("displays_header_row")).y, 16)
        compare(page_rect(page, shell.find("displays_action_row")).y, 480)
    }

    function test_the_error_line_takes_its_room_from_the_list() {
        const long_error = Array(50).fill("overrides").join(" ").slice(0, 300)
        const { shell, page } = open_page(rows(2))
        const area = shell.find("displays_list_area")
        compare(shell.find("display_settings_error_site").item, null)

        verify(shell.set("display_settings_error", long_error))
        laid_out(shell)
        const line = shell.find("display_settings_error_site").item
        verify(line !== null)
        verify(line.lineCount > 1, "the text wraps")
        const h = line.height
        compare(page_rect(page, line), Qt.rect(16, 480 - 8 - h, 352, h))
        compare(line.implicitHeight, h)
        verify(line.contentWidth <= 352)
        compare(String(line.color), String(Colours.error))
        compare(probe.role(line), "StaticText")
        compare(probe.text(line, "name"), long_error)
        compare(area.height, 392 - h)
        compare(page_rect(page, shell.find("displays_action_row")).y, 480)

        // A word wider than the line breaks inside it; the list keeps its 50.
        const path = "C:\\Users\\someone\\AppData\\Local\\ZAVO\\" + "x".repeat(400)
        verify(shell.set("display_settings_error", Array(12).fill(path).join(" ")))
        laid_out(shell)
        verify(shell.find("display_settings_error_site").item.contentWidth <= 352)
        compare(area.height, 50)

        verify(shell.set("display_settings_error", ""))
        laid_out(shell)
        compare(shell.find("display_settings_error_site").item, null)
        compare(area.height, 400)
    }

    function test_the_buttons_follow_the_lock_and_savable_data() {
        return [
            { tag: "editable", flags: {}, reread: true, save: true },
            { tag: "not savable", flags: { display_settings_savable: false }, reread: true,
              save: false },
            { tag: "running", flags: { mapping_running: true }, reread: false, save: false },
            { tag: "busy", flags: { mapping_busy: true }, reread: false, save: false },
            { tag: "overrides invalid", flags: { display_overrides_invalid: true },
              reread: false, save: false },
        ]
    }
    function test_the_buttons_follow_the_lock_and_savable(data) {
        const { shell, page } = open_page(rows(1), data.flags)
        const expect = { reread_button: data.reread, save_button: data.save }
        const raised = { reread_button: "reread_display_edid()",
                         save_button: "save_display_settings()" }
        for (const name in expect) {
            const button = shell.find(name)
            const on = expect[name]
            compare(button.enabled, on, name)
            compare(probe.state(button, "disabled"), !on, name)
            compare(child_named(button, "action_button_elevation").opacity, on ? 1 : 0.12)
            compare(child_named(button, "page_button_label").item.opacity, on ? 1 : 0.38)
            // Pointer, keys and assistive press each raise the callback once, and only when on.
            shell.clear_calls()
            probe.click(button)
            button.forceActiveFocus()
            probe.press(shell.window, Qt.Key_Space, Qt.NoModifier, " ")
            probe.do_press(button)
            compare(shell.calls, on ? [raised[name], raised[name], raised[name]] : [], name)
        }
        // Back and Escape work in every state.
        shell.clear_calls()
        probe.click(shell.find("displays_back_button"))
        verify(shell.find("displays_back_button").focused, "a click focuses Back first")
        probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
        verify(probe.do_press(shell.find("displays_back_button")))
        part(shell, 0, "diagonal_field").forceActiveFocus()
        verify(probe.press(shell.window, Qt.Key_Escape, Qt.ShiftModifier, "\x1b"))
        compare(shell.calls, Array(4).fill("displays_back()"))
        shell.find("displays_back_button").forceActiveFocus()
        verify(!probe.press(shell.window, Qt.Key_A, Qt.NoModifier, "a"), "other keys go on")
        compare(shell.calls.length, 4)
    }

    function test_the_tab_order_runs_through_the_rows() {
        const { shell, page } = open_page(rows(2, { 0: { diagonal_text: "27" },
                                                    1: { diagonal_text: "24" } }))
        const focused = (item) => item.focused !== undefined ? item.focused : item.activeFocus
        const order = [shell.find("displays_back_button")]
        for (const i of [0, 1]) {
            for (const name of ["diagonal_field", "aspect_drop_down", "refresh_field"])
                order.push(part(shell, i, name))
        }
        order.push(shell.find("reread_button"), shell.find("save_button"))
        verify(page.activeFocus)
        for (const item of order) {
            probe.press(shell.window, Qt.Key_Tab, Qt.NoModifier, "\t")
            verify(focused(item), item.objectName + " " + item)
        }
    }

    function test_what_assistive_technology_reads() {
        const name = "<img src='x.png'> Wide"
        const { shell } = open_page(rows(1, { 0: { display_name: name, diagonal_text: "27",
                                                   aspect_index: 2 } }))
        const back = shell.find("displays_back_button")
        compare([probe.role(back), probe.text(back, "name")], ["Button", "Back to mapping group"])
        compare(probe.state(back, "disabled"), false)
        const title = shell.find("displays_title")
        compare([probe.role(title), probe.text(title, "name")], ["StaticText", "Displays"])
        compare(probe.text(shell.find("reread_button"), "name"), "Read display EDID again")
        compare(probe.text(shell.find("save_button"), "name"), "Save display settings")
        verify(!probe.actions(title).includes("Press"), "a text offers no default action")

        const diagonal = part(shell, 0, "diagonal_field")
        compare(probe.role(diagonal), "EditableText")
        compare(probe.text(diagonal, "name"), name + " diagonal in inches")
        compare(probe.text(diagonal, "value"), "27")
        compare(probe.text(part(shell, 0, "refresh_field"), "name"),
                name + " refresh rate in hertz; empty uses detected rate")
        compare(probe.text(part(shell, 0, "refresh_field"), "description"), "EDID · 60")
        const box = part(shell, 0, "aspect_drop_down")
        const frame = box.children[0]
        compare(probe.role(frame), "ComboBox")
        compare(probe.text(frame, "name"), name + " physical aspect ratio")
        compare(probe.text(frame, "value"), "16:10")

        // The name is shown as it stands, never as markup.
        const shown = part(shell, 0, "display_name_text")
        compare(shown.text, name)
        compare(shown.textFormat, Text.PlainText)
        compare(probe.text(shown, "name"), name)
        verify(shown.contentWidth > 100, "the markup is drawn as letters")
    }

    // ---- The drop-down's list ----

    function test_the_aspect_list_opens_from_where_the_row_stands_data() {
        // Rows at page y 72 and 264, less the scroll; the rule reads each drop-down's page y
        // as the row's + 56.
        return [
            { tag: "not scrolled", scroll: 0, popup_y: [52, -252] },
            { tag: "scrolled by 74", scroll: 74, popup_y: [52, 46] },
            { tag: "scrolled by 120", scroll: 120, popup_y: [52, 52] },
        ]
    }
    function test_the_aspect_list_opens_from_where_the_row_stands(data) {
        const { shell, page } = open_page(rows(3, { 0: { diagonal_text: "27" },
                                                    1: { diagonal_text: "24" } }))
        shell.find("displays_list").contentY = data.scroll
        for (const i of [0, 1]) {
            compare(page_rect(page, row_item(shell, i)).y, 72 + 192 * i - data.scroll)
            const box = part(shell, i, "aspect_drop_down")
            compare(box.popup_y, data.popup_y[i], "row " + i)
            box.open()
            tryCompare(box, "popup_open", true)
            const top = box.mapToItem(page, 0, box.popup_y).y
            verify(top >= 0 && top + 5 * 48 <= 544, "the list stays in the window: " + top)
            box.close()
            tryCompare(box, "popup_open", false)
        }
    }
}
