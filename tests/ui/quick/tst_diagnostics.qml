import QtQuick
import QtTest
import QuickAccess
import ZavoTest

UiTestCase {
    id: test
    name: "Diagnostics"

    InputProbe {
        id: probe
    }

    // ---- Fixture ----

    // Sixty numbered records, one per line: far more than the view shows.
    readonly property string many_records: Array.from({ length: 60 },
                                                      (_, i) => "record " + i).join("\n")

    function open_page(texts) {
        const shell = make_shell()
        for (const name in texts || {})
            verify(shell.set(name, texts[name]), name)
        verify(shell.set("current_page", 4))
        shell.show()
        tryCompare(shell.window, "active", true)
        const page = shell.find("DiagnosticsPage")
        verify(page !== null)
        page.forceActiveFocus()
        laid_out(shell)
        return { shell: shell, page: page, records: shell.find("diagnostics_records"),
                 view: shell.find("diagnostics_records_view"),
                 frame: shell.find("diagnostics_records_frame") }
    }
    function laid_out(shell) {
        waitForItemPolished(shell.find("diagnostics_page_column"))
    }
    function page_rect(page, item) {
        const at = item.mapToItem(page, 0, 0)
        return Qt.rect(at.x, at.y, item.width, item.height)
    }
    function key(shell, code, modifiers, text) {
        return probe.press(shell.window, code, modifiers || Qt.NoModifier, text || "")
    }
    function menu_entry(menu, name) {
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i).objectName === name)
                return menu.itemAt(i)
        }
        return null
    }
    function open_menu_by_key(shell, records) {
        records.forceActiveFocus()
        verify(key(shell, Qt.Key_Menu))
        const menu = shell.find("DiagnosticsPage").open_menu
        verify(menu !== null)
        tryCompare(menu, "opened", true)
        return menu
    }

    SignalSpy {
        id: cursor_moves
        signalName: "cursorPositionChanged"
    }

    // ---- Layout ----

    function test_the_column_gives_the_records_what_is_left_data() {
        return [
            { tag: "no panel, no notice", texts: {}, frame: [104, 360] },
            { tag: "notice only", texts: { last_error_text: "The log could not be read" },
              frame: [104, 342] },
            { tag: "panel only", texts: { diagnostics_summary: "mapping / start: failed" },
              frame: [200, 264] },
            { tag: "both", texts: { diagnostics_summary: "mapping / start: failed",
                                    last_error_text: "The log could not be read" },
              frame: [200, 246] },
        ]
    }
    function test_the_column_gives_the_records_what_is_left(data) {
        const { shell, page, frame } = open_page(data.texts)
        compare(page_rect(page, shell.find("diagnostics_header_row")), Qt.rect(16, 16, 352, 48))
        compare(page_rect(page, shell.find("diagnostics_back_button")), Qt.rect(16, 16, 80, 48))
        compare(page_rect(page, shell.find("diagnostics_title")), Qt.rect(104, 16, 264, 48))
        const panel = shell.find("last_error_site").item
        compare(panel !== null, data.texts.diagnostics_summary !== undefined)
        if (panel)
            compare(page_rect(page, panel), Qt.rect(16, 72, 352, 88))
        const activity_y = panel ? 168 : 72
        compare(page_rect(page, shell.find("diagnostics_activity_caption")),
                Qt.rect(16, activity_y, 168, 24))
        compare(page_rect(page, shell.find("diagnostics_log_file")),
                Qt.rect(192, activity_y, 176, 24))
        compare(page_rect(page, frame), Qt.rect(16, data.frame[0], 352, data.frame[1]))
        const notice = shell.find("diagnostics_notice")
        const noticed = data.texts.last_error_text !== undefined
        compare(notice.visible, noticed)
        compare(page_rect(page, notice),
                Qt.rect(16, data.frame[0] + data.frame[1] + 8, 352, noticed ? 18 : 0))
        compare(page_rect(page, shell.find("open_log_folder_button")), Qt.rect(16, 480, 352, 48))
    }

    function test_the_panel_comes_and_goes_with_the_summary() {
        const { shell, page, frame } = open_page()
        const site = shell.find("last_error_site")
        for (const [summary, present, height] of [["", false, 360], ["x", true, 264],
                                                  ["", false, 360]]) {
            verify(shell.set("diagnostics_summary", summary))
            laid_out(shell)
            compare(site.item !== null, present, JSON.stringify(summary))
            compare(frame.height, height)
        }
    }

    // ---- Texts, colours, assistive technology ----

    function test_the_log_file_line_data() {
        const long_text = "C:\\Users\\someone\\AppData\\Local\\ZAVO\\logs\\zavo-diagnostics.log"
        return [
            { tag: "empty", path: "", label: "Log file " },
            { tag: "short", path: "zavo.log", label: "Log file zavo.log" },
            { tag: "longer than the line", path: long_text, label: "Log file " + long_text, cut: true },
        ]
    }
    function test_the_log_file_line(data) {
        const { shell } = open_page({ log_file_text: data.path })
        const line = shell.find("diagnostics_log_file")
        compare([probe.role(line), probe.text(line, "name")], ["StaticText", data.label])
        compare(line.horizontalAlignment, Text.AlignRight)
        compare(line.truncated, data.cut === true)
    }

    function test_outside_texts_are_shown_as_they_stand() {
        const hostile = "<img src='x.png'> \u001b[31mred\u001b[0m <b>bold</b>"
        const { shell, records } = open_page({ diagnostics_text: hostile,
                                               diagnostics_summary: hostile,
                                               last_error_text: hostile,
                                               log_file_text: hostile })
        compare(records.text, hostile)
        compare(records.getText(0, records.length), hostile, "the shown characters")
        compare(shell.find("last_error_field").text, hostile)
        compare(shell.find("diagnostics_notice").text, hostile)
        compare(shell.find("diagnostics_log_file").text, hostile)
        compare(probe.text(records, "value"), hostile)
    }

    function test_what_assistive_technology_reads() {
        const { shell, records } = open_page({ diagnostics_text: "one\ntwo",
                                               diagnostics_summary: "mapping / start: failed",
                                               last_error_text: "Could not open the folder" })
        const expect = [
            ["diagnostics_back_button", "Button", "Back to quick access"],
            ["diagnostics_title", "StaticText", "Diagnostics"],
            ["diagnostics_activity_caption", "StaticText", "Recent activity"],
            ["diagnostics_notice", "StaticText", "Could not open the folder"],
            ["open_log_folder_button", "Button", "Open the ZAVO diagnostic log folder"],
            ["last_error_heading", "StaticText", "Last recorded error"],
            ["diagnostics_records", "EditableText",
             "Recent diagnostic records. Text can be selected and copied."],
            ["last_error_field", "EditableText",
             "Last recorded error. Scroll to read the full message."],
        ]
        for (const [name, role, label] of expect) {
            const item = shell.find(name)
            compare([probe.role(item), probe.text(item, "name")], [role, label], name)
        }
        for (const name of ["diagnostics_records", "last_error_field"]) {
            const field = shell.find(name)
            compare(probe.state(field, "readOnly"), true, name)
            compare(probe.state(field, "disabled"), false, name)
            compare(field.enabled, true, name)
        }
        compare(probe.text(records, "value"), "one\ntwo")
        compare(probe.text(shell.find("last_error_field"), "value"), "mapping / start: failed")
        compare(probe.actions(shell.find("open_log_folder_button")), ["Press"])
    }

    function test_a_set_value_replaces_the_shown_text_until_the_page_is_rebuilt() {
        const { shell, records } = open_page({ diagnostics_text: "from the shell",
                                               diagnostics_summary: "first" })
        const field = shell.find("last_error_field")
        probe.set_value(records, "set by a reader")
        probe.set_value(field, "set too")
        compare([records.text, field.text], ["set by a reader", "set too"])
        verify(shell.set("diagnostics_text", "newer records"))
        verify(shell.set("diagnostics_summary", "second"))
        compare([records.text, field.text], ["set by a reader", "set too"],
                "the fields no longer follow the window")
        compare(shell.calls, [])
        compare(shell.text_of("diagnostics_text"), '"newer records"')

        // A new panel, and a new page, show the window's texts again.
        verify(shell.set("diagnostics_summary", ""))
        verify(shell.set("diagnostics_summary", "third"))
        compare(shell.find("last_error_field").text, "third")
        verify(shell.set("current_page", 0))
        verify(shell.set("current_page", 4))
        compare(shell.find("diagnostics_records").text, "newer records")
    }

    function test_colours_follow_the_scheme_and_the_focus() {
        const { shell, page, records } = open_page({ diagnostics_summary: "x",
                                                     last_error_text: "notice" })
        const border = shell.find("diagnostics_records_border")
        const panel = shell.find("last_error_site").item
        const field = shell.find("last_error_field")
        const schemes = [
            { scheme: 2, page: "#2a282d", surface: "#1c1b1f", text: "#e6e1e5", outline: "#938f99",
              focused: "#cacaca", selection: ["#4f378b", "#eaddff"], error: "#ffb4ab",
              panel: ["#93000a", "#ffdad6"] },
            { scheme: 1, page: "#f8f3f9", surface: "#fffbfe", text: "#1c1b1f", outline: "#79747e",
              focused: "#343236", selection: ["#eaddff", "#21005d"], error: "#ba1a1a",
              panel: ["#ffdad6", "#410002"] },
        ]
        for (const s of schemes) {
            shell.set_scheme(s.scheme)
            shell.find("diagnostics_back_button").forceActiveFocus()
            compare(String(shell.find("diagnostics_page_background").color), s.page)
            compare(String(shell.find("diagnostics_records_frame").color), s.surface)
            compare(String(records.color), s.text)
            compare(String(shell.find("diagnostics_log_file").color), s.text)
            compare(String(border.border.color), s.outline)
            records.forceActiveFocus()
            compare(String(border.border.color), s.focused, "focused records")
            compare([String(records.selectionColor), String(records.selectedTextColor)],
                    s.selection)
            compare(String(shell.find("diagnostics_notice").color), s.error)
            compare([String(panel.color), String(field.color)], s.panel)
            compare([String(field.selectionColor), String(field.selectedTextColor)],
                    [s.panel[1], s.panel[0]], "the panel's selection is inverted")
        }
        compare(records.font.pixelSize, 12)
        compare(records.cursorDelegate !== null, true)
        compare(records.cursorRectangle.width >= 0, true)
    }

    // ---- The records view ----

    function test_the_view_follows_the_cursor() {
        const { shell, records, view } = open_page({ diagnostics_text: many_records })
        compare(view.contentHeight, records.implicitHeight + 16)
        compare(records.height, view.contentHeight)
        compare(records.width, view.width - 16)
        verify(shell.find("diagnostics_records_scroll_bar").visible)
        compare(view.contentWidth, view.width, "never sideways")
        records.forceActiveFocus()
        const h = view.height

        // Down past the bottom: the cursor's top comes to 20 above the bottom edge.
        records.cursorPosition = records.text.indexOf("record 40")
        let top = records.cursorRectangle.y + 8
        compare(view.contentY, top + 20 - h)
        verify(key(shell, Qt.Key_Down))
        top = records.cursorRectangle.y + 8
        compare(view.contentY, top + 20 - h, "a key move scrolls on")

        // Back above the top: the cursor's top comes to the top edge.
        records.cursorPosition = records.text.indexOf("record 3")
        compare(view.contentY, records.cursorRectangle.y + 8)
        // Inside the view: nothing moves.
        const kept = view.contentY
        records.cursorPosition = records.text.indexOf("record 5")
        compare(view.contentY, kept)
        // At the end: the last line in view, the view not past its end.
        records.cursorPosition = records.length
        top = records.cursorRectangle.y + 8
        compare(view.contentY, top + 20 - h)
        verify(view.contentY <= view.contentHeight - h)
        verify(top + records.cursorRectangle.height <= view.contentY + h)

        // Page Up and Down move the cursor by the visible height.
        records.cursorPosition = records.text.indexOf("record 20")
        const before = records.cursorRectangle.y
        verify(key(shell, Qt.Key_PageDown))
        verify(Math.abs(records.cursorRectangle.y - before - h) <= records.cursorRectangle.height,
               "down by about " + h + ": " + (records.cursorRectangle.y - before))
        verify(key(shell, Qt.Key_PageUp))
        compare(records.cursorRectangle.y, before)
        verify(key(shell, Qt.Key_PageDown, Qt.ShiftModifier))
        verify(records.selectedText.length > 0, "Shift extends the selection")
    }

    function test_a_drag_selects_and_the_wheel_scrolls() {
        const { shell, records, view } = open_page({ diagnostics_text: many_records })
        probe.drag(records, 4, 30, 120, 120)
        verify(records.selectedText.length > 0, "the drag selected text")
        compare(view.contentY, 0, "and did not pan the view")
        const frame = shell.find("diagnostics_records_frame")
        // A drag in the margin left of the text does not pan either.
        probe.drag(frame, 3, 200, 3, 20)
        compare(view.contentY, 0)
        probe.wheel(frame, 0, -120, true)  // a notch of the mouse wheel
        compare(view.contentY, Qt.styleHints.wheelScrollLines * 20)
        probe.wheel(frame, 0, -100000)
        compare(view.contentY, view.contentHeight - view.height, "never past the end")
        probe.wheel(frame, 0, 100000)
        compare(view.contentY, 0)
    }

    // ---- The menu ----

    function test_select_all_then_copy_takes_the_whole_text() {
        const { shell, page, records, view } = open_page({ diagnostics_text: many_records })
        records.forceActiveFocus()
        records.cursorPosition = 5
        view.contentY = 0
        probe.set_clipboard_text("keep")
        cursor_moves.target = records
        cursor_moves.clear()

        let menu = open_menu_by_key(shell, records)
        const select_all = menu_entry(menu, "diagnostics_menu_select_all")
        compare([select_all.text, select_all.enabled], ["Select All", true])
        probe.click(select_all)
        tryCompare(menu, "visible", false)
        compare(cursor_moves.count, 1, "one cursor notification")
        compare([records.selectionStart, records.selectionEnd, records.cursorPosition],
                [0, records.length, records.length])
        const end_top = records.cursorRectangle.y + 8
        compare(view.contentY, end_top + 20 - view.height, "scrolled to the end")
        verify(end_top + records.cursorRectangle.height <= view.contentY + view.height)

        menu = open_menu_by_key(shell, records)
        const copy = menu_entry(menu, "diagnostics_menu_copy")
        compare([copy.text, copy.enabled], ["Copy", true])
        probe.click(copy)
        tryCompare(menu, "visible", false)
        compare(probe.clipboard_text(), many_records)
        compare(probe.clipboard_formats(), ["text/plain"], "plain text only")
        compare(records.selectedText.length, records.length, "the selection stays")
    }

    function test_select_all_does_not_move_the_focus() {
        const { shell, page, records } = open_page({ diagnostics_text: "a\nb" })
        page.forceActiveFocus()
        page.select_all_records()
        verify(page.activeFocus && !records.activeFocus)
        compare(records.selectedText, "a\nb")
        // An empty text: an empty selection at 0.
        verify(shell.set("diagnostics_text", ""))
        page.select_all_records()
        compare([records.selectionStart, records.selectionEnd], [0, 0])
    }

    function test_copy_without_a_selection_leaves_the_clipboard_alone() {
        const { shell, page, records } = open_page({ diagnostics_text: many_records })
        probe.set_clipboard_text("keep")
        const menu = open_menu_by_key(shell, records)
        probe.click(menu_entry(menu, "diagnostics_menu_copy"))
        tryCompare(menu, "visible", false)
        compare(probe.clipboard_text(), "keep")
    }

    function test_the_menu_opens_at_the_pointer_or_the_corner_data() {
        return [
            { tag: "right press", act: (shell, frame) => probe.mouse_button(frame, Qt.RightButton,
                                                                            true, 60, 40),
              at: [60, 40] },
            { tag: "Menu key", keys: [Qt.Key_Menu, 0], at: [0, 0] },
            { tag: "Shift+F10", keys: [Qt.Key_F10, Qt.ShiftModifier], at: [0, 0] },
            { tag: "F10 alone", keys: [Qt.Key_F10, 0], at: null },
        ]
    }
    function test_the_menu_opens_at_the_pointer_or_the_corner(data) {
        const { shell, page, records, frame } = open_page({ diagnostics_text: many_records })
        records.forceActiveFocus()
        if (data.keys)
            compare(key(shell, data.keys[0], data.keys[1]), data.at !== null)
        else
            data.act(shell, frame)
        if (data.at === null) {
            compare(page.open_menu, null)
            return
        }
        const menu = page.open_menu
        verify(menu !== null)
        tryCompare(menu, "opened", true)
        compare(menu.parent, frame)
        compare([menu.x, menu.y], data.at)
    }

    function test_a_second_right_click_leaves_one_menu() {
        const { shell, page, frame } = open_page({ diagnostics_text: many_records })
        probe.mouse_button(frame, Qt.RightButton, true, 60, 40)
        probe.mouse_button(frame, Qt.RightButton, false, 60, 40)
        const first = page.open_menu
        tryCompare(first, "opened", true)
        probe.mouse_button(frame, Qt.RightButton, true, 20, 200)
        probe.mouse_button(frame, Qt.RightButton, false, 20, 200)
        const second = page.open_menu
        verify(second !== null && second !== first)
        tryCompare(second, "opened", true)
        compare([second.x, second.y], [20, 200])
        verify(first === null || !first.visible, "the first menu closed")
        // A left click outside closes it.
        probe.click(shell.find("diagnostics_title"))
        tryCompare(second, "visible", false)
        compare(page.open_menu, null)
    }

    // ---- The last error panel ----

    function test_a_short_error_sits_centred_and_a_long_one_scrolls() {
        const { shell } = open_page({ diagnostics_summary: "mapping / start: failed" })
        const view = shell.find("last_error_view")
        const field = shell.find("last_error_field")
        const bar = shell.find("last_error_scroll_bar")
        const panel = shell.find("last_error_site").item
        compare(page_rect(panel, shell.find("last_error_heading")), Qt.rect(12, 12, 328, 20))
        compare(page_rect(panel, view), Qt.rect(12, 36, 316, 38))
        compare(panel.radius, 12)
        compare(field.y, (38 - field.height) / 2)
        compare(bar.visible, false)

        const long_text = Array(30).fill("a much longer message").join(" ") + " " + "x".repeat(200)
        verify(shell.set("diagnostics_summary", long_text))
        compare(shell.find("last_error_site").item, panel, "the same panel")
        verify(field.height > 38)
        compare([field.y, field.width], [0, 316])
        compare(view.contentHeight, field.height)
        compare(view.contentWidth, 316, "never sideways, however long a word")
        compare(bar.visible, true)
        compare(page_rect(panel, bar), Qt.rect(332, 36, 8, 38))
    }

    // ---- Buttons and keys ----

    function test_open_log_folder_by_click_key_and_press() {
        const { shell } = open_page()
        const button = shell.find("open_log_folder_button")
        probe.click(button)
        compare(shell.calls, ["open_log_folder_clicked()"])
        button.forceActiveFocus()
        verify(key(shell, Qt.Key_Return, 0, "\r"))
        compare(shell.calls.length, 2)
        verify(probe.do_press(button))
        compare(shell.calls, Array(3).fill("open_log_folder_clicked()"))
    }

    function test_back_and_escape_leave_the_page_data() {
        const back = (shell) => shell.find("diagnostics_back_button")
        return [
            { tag: "accessibility press on Back", act: (shell) => verify(probe.do_press(back(shell))) },
            { tag: "click on Back", act: (shell) => probe.click(back(shell)) },
            { tag: "Space on Back",
              act: (shell) => { back(shell).forceActiveFocus(); verify(key(shell, Qt.Key_Space, 0, " ")) } },
            { tag: "Escape on the page", act: (shell) => verify(key(shell, Qt.Key_Escape, 0, "\x1b")) },
            { tag: "Escape in the records",
              act: (shell) => {
                  shell.find("diagnostics_records").forceActiveFocus()
                  verify(key(shell, Qt.Key_Escape, Qt.ShiftModifier, "\x1b"))
              } },
        ]
    }
    function test_back_and_escape_leave_the_page(data) {
        const { shell, page } = open_page()
        data.act(shell)
        compare(shell.calls, ["diagnostics_back()"])
    }

    function test_other_keys_pass_on() {
        const { shell, page } = open_page()
        verify(!key(shell, Qt.Key_A, 0, "a"))
        verify(!key(shell, Qt.Key_F10))
        compare(shell.calls, [])
    }
}
