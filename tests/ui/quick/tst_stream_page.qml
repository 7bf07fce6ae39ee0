import QtQuick
import QtTest
import QuickAccess
import ZavoTest

UiTestCase {
    id: test
    name: "StreamPage"

    InputProbe {
        id: probe
    }

    // ---- Fixture ----

    function open_page(values) {
        const shell = make_shell()
        for (const name in values || {})
            verify(shell.set(name, values[name]), name)
        verify(shell.set("current_page", 2))
        shell.show()
        tryCompare(shell.window, "active", true)
        const page = shell.find("StreamOnlyScreenPage")
        verify(page !== null)
        page.forceActiveFocus()
        laid_out(shell)
        return { shell: shell, page: page }
    }
    function laid_out(shell) {
        for (const name of ["stream_page_column", "stream_form_column", "stream_size_row",
                            "stream_status_column"])
            waitForItemPolished(shell.find(name))
    }
    function edit_of(shell, name) {
        const item = shell.find(name)
        return item.line_edit !== undefined ? item.line_edit : item
    }
    function focus_field(shell, name) {
        const edit = edit_of(shell, name)
        edit.forceActiveFocus()
        edit.cursorPosition = edit.text.length
        verify(edit.activeFocus, name)
        return edit
    }
    function type(shell, keys) {
        for (const key of keys) {
            if (key === "\b")
                probe.press(shell.window, Qt.Key_Backspace, Qt.NoModifier, "\b")
            else if (key >= "0" && key <= "9")
                probe.press(shell.window, Qt.Key_0 + Number(key), Qt.NoModifier, key)
            else if (key === ".")
                probe.press(shell.window, Qt.Key_Period, Qt.NoModifier, key)
            else
                probe.press(shell.window, Qt.Key_A + key.charCodeAt(0) - 97, Qt.NoModifier, key)
        }
    }
    function page_rect(page, item) {
        const at = item.mapToItem(page, 0, 0)
        return Qt.rect(at.x, at.y, item.width, item.height)
    }
    function focused(item) {
        return item.focused !== undefined ? item.focused : item.activeFocus
    }
    function completion_of(shell, name) {
        return shell.find(name).children[0].children[2].item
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

    // ---- The fields ----

    function test_the_window_value_wins_at_each_opening() {
        const { shell } = open_page({ stream_width_text: "3840" })
        focus_field(shell, "stream_width_field")
        type(shell, "\b\b\b\b19")
        compare(shell.text_of("stream_width_text"), '"19"')
        verify(shell.set("current_page", 0))
        verify(shell.set("stream_width_text", "2560"))
        verify(shell.set("stream_diagonal_text", "27.5"))
        verify(shell.set("stream_direction_index", 2))
        verify(shell.set("current_page", 2))
        const page = shell.find("StreamOnlyScreenPage")
        compare(edit_of(shell, "stream_width_field").text, "2560")
        compare(shell.find("stream_width_field").text, "2560")
        compare(edit_of(shell, "stream_height_field").text, "2160")
        compare(edit_of(shell, "stream_diagonal_field").text, "27.5")
        compare(edit_of(shell, "stream_refresh_field").text, "60")
        compare(shell.find("stream_ratio_drop_down").current_value, "16:10")
        compare(shell.find("stream_direction_drop_down").current_value, "Portrait (clockwise)")
        compare(page.width_text, "2560")

        // The shell's writes while the page shows reach the fields and raise nothing.
        shell.clear_calls()
        verify(shell.set("stream_height_text", "1440"))
        verify(shell.set("stream_ratio_index", 0))
        compare(edit_of(shell, "stream_height_field").text, "1440")
        compare(shell.find("stream_ratio_drop_down").current_value, "16:9")
        compare(shell.calls, [])
    }

    function test_each_keystroke_is_written_then_reported_data() {
        return [
            { tag: "width, digits then a letter", field: "stream_width_field",
              property: "stream_width_text", start: "", keys: "19a",
              log: ['stream_screen_edited() "1"', 'stream_screen_edited() "19"'], text: "19" },
            { tag: "height, deleting", field: "stream_height_field",
              property: "stream_height_text", start: "2160", keys: "\b\b",
              log: ['stream_screen_edited() "216"', 'stream_screen_edited() "21"'], text: "21" },
            { tag: "diagonal, a decimal", field: "stream_diagonal_field",
              property: "stream_diagonal_text", start: "", keys: "2.5",
              log: ['stream_screen_edited() "2"', 'stream_screen_edited() "2."',
                    'stream_screen_edited() "2.5"'], text: "2.5" },
            { tag: "refresh, a letter refused", field: "stream_refresh_field",
              property: "stream_refresh_text", start: "6", keys: "x0",
              log: ['stream_screen_edited() "60"'], text: "60" },
        ]
    }
    function test_each_keystroke_is_written_then_reported(data) {
        const values = {}
        values[data.property] = data.start
        const { shell } = open_page(values)
        const edit = focus_field(shell, data.field)
        const log = createTemporaryObject(call_log, test, { shell: shell, watched: data.property })
        type(shell, data.keys)
        compare(log.entries, data.log)
        compare(edit.text, data.text)
        verify(edit.activeFocus, "the field keeps the focus")
        compare(edit.cursorPosition, data.text.length, "and its caret")
    }

    function test_an_assistive_set_value_is_an_edit_and_meets_the_validator() {
        const { shell } = open_page({ stream_width_text: "3840" })
        const edit = edit_of(shell, "stream_width_field")
        probe.set_value(edit, "12ab")
        compare([edit.text, shell.calls], ["3840", []])
        probe.set_value(edit, "1280")
        compare(shell.text_of("stream_width_text"), '"1280"')
        compare(shell.calls, ["stream_screen_edited()"])
    }

    function test_tab_takes_the_suggestion_and_moves_on_data() {
        return [
            { tag: "a suggestion", typed: "19", suggestion: "1920", key: Qt.Key_Tab,
              text: "1920", calls: ["stream_screen_edited()"], next: "stream_height_field" },
            { tag: "the suggestion already typed", typed: "1920", suggestion: "1920",
              key: Qt.Key_Tab, text: "1920", calls: ["stream_screen_edited()"],
              next: "stream_height_field" },
            { tag: "no suggestion", typed: "19", suggestion: "", key: Qt.Key_Tab, text: "19",
              calls: [], next: "stream_height_field" },
            { tag: "backtab with a suggestion", typed: "19", suggestion: "1920",
              key: Qt.Key_Backtab, text: "19", calls: [], next: "stream_back_button" },
        ]
    }
    function test_tab_takes_the_suggestion_and_moves_on(data) {
        const { shell } = open_page({ stream_width_text: data.typed,
                                      stream_width_suggestion: data.suggestion,
                                      stream_width_completion: "20" })
        focus_field(shell, "stream_width_field")
        const log = createTemporaryObject(call_log, test,
                                          { shell: shell, watched: "stream_width_text" })
        const taken = probe.press(shell.window, data.key,
                                  data.key === Qt.Key_Backtab ? Qt.ShiftModifier : Qt.NoModifier,
                                  data.key === Qt.Key_Tab ? "\t" : "")
        compare(edit_of(shell, "stream_width_field").text, data.text)
        compare(shell.calls, data.calls)
        if (data.calls.length)
            compare(log.entries, ['stream_screen_edited() "' + data.text + '"'])
        verify(focused(edit_of(shell, data.next)), "the focus moved to " + data.next)
        verify(taken, "the window's focus navigation took the key")
        compare(completion_of(shell, "stream_width_field"), null, "the completion left with it")
    }

    function test_the_completion_follows_the_typed_digits_and_the_focus() {
        const { shell } = open_page({ stream_width_text: "",
                                      stream_width_suggestion: "1920",
                                      stream_width_completion: "920" })
        const field = shell.find("stream_width_field")
        const edit = field.line_edit
        compare(completion_of(shell, "stream_width_field"), null, "not without the focus")

        focus_field(shell, "stream_width_field")
        let shown = completion_of(shell, "stream_width_field")
        verify(shown !== null)
        compare([field.typed_text_width, shown.x, shown.width], [0, 16, 160 - 16 - 40])

        // The shell answers each keystroke with the rest of its suggestion.
        shell.reply("stream_screen_edited", "stream_width_completion", "20")
        type(shell, "19")
        shown = completion_of(shell, "stream_width_field")
        verify(shown !== null)
        const typed = field.typed_text_width
        verify(typed > 10, "two digits have a width: " + typed)
        compare(field.field_width, 160)
        compare([shown.x, shown.y, shown.width, shown.height],
                [typed + 16, 0, 160 - (typed + 16) - 40, 48])
        const digits_end = edit.leftPadding + edit.positionToRectangle(2).x
        verify(Math.abs(shown.x - digits_end) < 1,
               "the completion starts where the digits end: " + shown.x + " " + digits_end)
        compare(shown.opacity, 0.55)
        const label = shown.children[0]
        compare([label.text, label.font.pixelSize, label.clip, label.elide],
                ["20", 16, true, Text.ElideNone])
        compare(String(label.color), String(Colours.on_surface))

        // A completion wider than the room is cut; no room left at all still keeps the part.
        verify(shell.set("stream_width_completion", "2" + "0".repeat(40)))
        verify(completion_of(shell, "stream_width_field").children[0].contentWidth
               > shown.width)
        field.width = 40
        compare(completion_of(shell, "stream_width_field").width, 40 - (typed + 16) - 40)
        field.width = 160

        edit_of(shell, "stream_height_field").forceActiveFocus()
        compare(completion_of(shell, "stream_width_field"), null, "gone with the focus")
        edit.forceActiveFocus()
        verify(completion_of(shell, "stream_width_field") !== null, "back with it")
        verify(shell.set("stream_width_completion", ""))
        compare(completion_of(shell, "stream_width_field"), null, "gone when emptied")
    }

    function test_the_field_keeps_its_menu_beside_the_tab_rule() {
        const { shell } = open_page({ stream_width_suggestion: "1920" })
        const edit = focus_field(shell, "stream_width_field")
        let menu = null
        for (let i = 0; i < edit.data.length; ++i) {
            if (edit.data[i].objectName === "line_edit_menu")
                menu = edit.data[i]
        }
        verify(menu !== null)
        verify(probe.press(shell.window, Qt.Key_Menu, Qt.NoModifier, ""))
        tryCompare(menu, "opened", true)
        menu.close()
        tryCompare(menu, "opened", false)
        compare(shell.calls, [])
    }

    function test_the_suggestion_is_announced() {
        const { shell } = open_page({})
        const edit = edit_of(shell, "stream_height_field")
        compare(probe.role(edit), "EditableText")
        compare(probe.text(edit, "name"), "Streaming screen height in pixels")
        compare(probe.text(edit, "value"), "2160")
        compare(probe.text(edit, "description"), "")
        verify(shell.set("stream_height_suggestion", "2160"))
        compare(probe.text(edit, "description"), "Suggested 2160. Press Tab to accept.")
        verify(shell.set("stream_height_suggestion", "1440"))
        compare(probe.text(edit, "description"), "Suggested 1440. Press Tab to accept.")
        // The other fields keep their placeholder as the description.
        compare(probe.text(edit_of(shell, "stream_diagonal_field"), "description"),
                "Diagonal in")
    }

    function test_a_pick_is_written_then_reported_data() {
        return [
            { tag: "ratio 4:3", box: "stream_ratio_drop_down", property: "stream_ratio_index",
              downs: 2, entry: "edited() 3", value: "4:3" },
            { tag: "direction flipped", box: "stream_direction_drop_down",
              property: "stream_direction_index", downs: 1, entry: "edited() 1",
              value: "Landscape (flipped)" },
        ]
    }
    function test_a_pick_is_written_then_reported(data) {
        const { shell } = open_page({})
        const box = shell.find(data.box)
        const log = createTemporaryObject(call_log, test, { shell: shell, watched: data.property })
        box.open()
        tryCompare(box, "popup_open", true)
        for (let i = 0; i < data.downs; ++i)
            probe.press(shell.window, Qt.Key_Down, Qt.NoModifier, "")
        probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
        tryCompare(box, "popup_open", false)
        compare(log.entries, ["stream_screen_" + data.entry])
        compare(box.current_value, data.value)
    }

    // ---- The page ----

    function test_the_page_geometry() {
        const { shell, page } = open_page({})
        const at = (name) => page_rect(page, shell.find(name))
        compare(at("stream_header_row"), Qt.rect(16, 16, 352, 48))
        compare(at("stream_back_button"), Qt.rect(16, 16, 80, 48))
        compare(at("stream_title"), Qt.rect(104, 16, 264, 48))
        compare(at("stream_form_card"), Qt.rect(16, 72, 352, 260))
        // The card's cells need 12 more than it has: the caption keeps 12.
        compare(at("stream_form_caption"), Qt.rect(28, 84, 328, 12))
        verify(shell.find("stream_form_caption").contentHeight > 12, "drawn whole, past its slot")
        compare([at("stream_size_row").y, at("stream_refresh_row").y, at("stream_ratio_row").y,
                 at("stream_direction_row").y].map(y => y - 72), [32, 88, 144, 200])
        compare(at("stream_width_field"), Qt.rect(28, 104, 160, 48))
        compare(at("stream_height_field"), Qt.rect(196, 104, 160, 48))
        compare(at("stream_diagonal_field"), Qt.rect(28, 160, 160, 48))
        compare(at("stream_refresh_field"), Qt.rect(196, 160, 160, 48))
        compare(at("stream_ratio_label"), Qt.rect(28, 216, 132, 48))
        compare(at("stream_ratio_drop_down"), Qt.rect(176, 216, 180, 48))
        compare(at("stream_direction_drop_down"), Qt.rect(176, 272, 180, 48))
        compare(at("stream_status_box"), Qt.rect(16, 340, 352, 76))
        compare(at("stream_save_button"), Qt.rect(16, 480, 352, 48))
        // Heading and message, 3 apart, centred in the box.
        const heading = at("stream_status_heading")
        const message = at("stream_status_message")
        compare(heading.x, 28)
        compare(message.width, 328)
        compare(message.y, heading.y + heading.height + 3)
        compare((heading.y - 340) - 12, 416 - 12 - (message.y + message.height))
    }

    function test_the_status_and_save_follow_the_error_data() {
        return [
            { tag: "an error", error: "Enter a valid diagonal in inches",
              heading: "Check the values", message: "Enter a valid diagonal in inches",
              wrong: true },
            { tag: "blanks", error: "   ", heading: "Check the values", message: "   ",
              wrong: true },
            { tag: "none", error: "", heading: "Configure the streaming screen",
              message: "Reference geometry determines the virtual mode", wrong: false },
            { tag: "none, no title", error: "", title: "", heading: "",
              message: "Reference geometry determines the virtual mode", wrong: false },
        ]
    }
    function test_the_status_and_save_follow_the_error(data) {
        const values = { stream_form_error: data.error }
        if (data.title !== undefined)
            values.stream_form_title = data.title
        const { shell } = open_page(values)
        const box = shell.find("stream_status_box")
        const heading = shell.find("stream_status_heading")
        const message = shell.find("stream_status_message")
        const save = shell.find("stream_save_button")
        compare([heading.text, message.text], [data.heading, data.message])
        compare(probe.text(heading, "name"), data.heading)
        for (const scheme of [2, 1]) {
            shell.set_scheme(scheme)
            compare(String(box.color),
                    String(data.wrong ? Colours.error_container : Colours.primary_container))
            compare(String(heading.color), String(data.wrong ? Colours.on_error_container
                                                             : Colours.on_primary_container))
            compare(String(message.color), String(heading.color))
        }
        compare(save.enabled, !data.wrong)
        compare(probe.state(save, "disabled"), data.wrong)
        compare(probe.text(save, "name"), "Save stream-only screen mode")
        compare(save.text, "Save screen")

        probe.click(save)
        save.forceActiveFocus()
        probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
        probe.do_press(save)
        compare(shell.calls, data.wrong ? [] : Array(3).fill("save_stream_screen()"))

        // The shell clearing the error (after the next edit) enables Save at once.
        if (data.wrong) {
            verify(shell.set("stream_form_error", ""))
            compare(save.enabled, true)
            compare(heading.text, "Configure the streaming screen")
            probe.click(save)
            compare(shell.calls, ["save_stream_screen()"])
        }
    }

    function test_escape_goes_back_unless_a_control_takes_it() {
        const { shell, page } = open_page({})
        const box = shell.find("stream_ratio_drop_down")
        box.open()
        tryCompare(box, "popup_open", true)
        probe.press(shell.window, Qt.Key_Escape, Qt.NoModifier, "\x1b")
        tryCompare(box, "popup_open", false)
        compare(shell.calls, [], "the open list closes only")

        page.forceActiveFocus()
        verify(probe.press(shell.window, Qt.Key_Escape, Qt.NoModifier, "\x1b"))
        compare(shell.calls, ["stream_screen_back()"])
        focus_field(shell, "stream_diagonal_field")
        verify(probe.press(shell.window, Qt.Key_Escape, Qt.ShiftModifier, "\x1b"))
        compare(shell.calls.length, 2, "Escape from a field goes back too")

        shell.clear_calls()
        for (const name of ["stream_width_field", "stream_height_field", "stream_diagonal_field",
                            "stream_refresh_field"]) {
            focus_field(shell, name)
            probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
            probe.press(shell.window, Qt.Key_Enter, Qt.NoModifier, "\r")
        }
        compare(shell.calls, [], "Return in a field raises nothing")
        shell.find("stream_back_button").forceActiveFocus()
        verify(!probe.press(shell.window, Qt.Key_A, Qt.NoModifier, "a"), "other keys go on")

        // Back by click (focusing it first), Space and the assistive press.
        const back = shell.find("stream_back_button")
        probe.click(back)
        verify(back.focused)
        probe.press(shell.window, Qt.Key_Space, Qt.NoModifier, " ")
        verify(probe.do_press(back))
        compare(shell.calls, Array(3).fill("stream_screen_back()"))
    }

    function test_the_drop_downs_show_the_window_index_data() {
        return [
            { tag: "5", index: 5, value: "32:9" },
            { tag: "0", index: 0, value: "16:9" },
            { tag: "past the end", index: 9, value: "" },
            { tag: "negative", index: -1, value: "" },
        ]
    }
    function test_the_drop_downs_show_the_window_index(data) {
        const { shell } = open_page({ stream_ratio_index: data.index })
        const box = shell.find("stream_ratio_drop_down")
        compare(box.current_value, data.value)
        compare(probe.text(box.children[0], "value"), data.value)
        compare(shell.text_of("stream_ratio_index"), String(data.index), "the window keeps it")
    }

    function test_the_tab_order_and_what_assistive_technology_reads() {
        const { shell, page } = open_page({})
        const order = ["stream_back_button", "stream_width_field", "stream_height_field",
                       "stream_diagonal_field", "stream_refresh_field", "stream_ratio_drop_down",
                       "stream_direction_drop_down", "stream_save_button"]
        verify(page.activeFocus)
        for (const name of order) {
            probe.press(shell.window, Qt.Key_Tab, Qt.NoModifier, "\t")
            verify(focused(edit_of(shell, name)), name)
        }
        compare(shell.calls, [])

        const reads = [
            ["stream_back_button", "Button", "Back to mapping group"],
            ["stream_title", "StaticText", "Streaming screen"],
            ["stream_form_caption", "StaticText", "Screen mode"],
            ["stream_ratio_label", "StaticText", "Screen ratio"],
            ["stream_direction_label", "StaticText", "Direction"],
            ["stream_diagonal_field", "EditableText", "Streaming screen diagonal in inches"],
            ["stream_refresh_field", "EditableText", "Streaming screen refresh rate in hertz"],
            ["stream_width_field", "EditableText", "Streaming screen width in pixels"],
            ["stream_save_button", "Button", "Save stream-only screen mode"],
        ]
        for (const [name, role, label] of reads) {
            const item = edit_of(shell, name)
            compare([probe.role(item), probe.text(item, "name")], [role, label], name)
        }
        for (const [name, label] of [["stream_ratio_drop_down",
                                      "Streaming screen physical aspect ratio"],
                                     ["stream_direction_drop_down",
                                      "Streaming screen orientation"]]) {
            const frame = shell.find(name).children[0]
            compare([probe.role(frame), probe.text(frame, "name")], ["ComboBox", label])
            compare(probe.state(frame, "disabled"), false)
            verify(probe.do_action(frame, "ShowMenu"))
            tryCompare(shell.find(name), "popup_open", true)
            shell.find(name).close()
            tryCompare(shell.find(name), "popup_open", false)
        }
        compare(probe.text(edit_of(shell, "stream_refresh_field"), "description"), "Refresh Hz")
        compare(shell.calls, [])
    }

    function test_a_scheme_flip_recolours_the_page_at_once() {
        const { shell } = open_page({ stream_width_text: "19", stream_width_completion: "20" })
        focus_field(shell, "stream_width_field")
        const label = completion_of(shell, "stream_width_field").children[0]
        for (const [scheme, dark] of [[2, true], [1, false]]) {
            shell.set_scheme(scheme)
            compare(Colours.dark, dark)
            compare(String(shell.find("stream_page_background").color), dark ? "#2a282d"
                                                                              : "#f8f3f9")
            compare(String(shell.find("stream_form_card").color), dark ? "#1c1b1f" : "#fffbfe")
            compare(String(shell.find("stream_title").color), dark ? "#e6e1e5" : "#1c1b1f")
            compare(String(shell.find("stream_ratio_label").color), dark ? "#e6e1e5"
                                                                         : "#1c1b1f")
            compare(String(label.color), dark ? "#e6e1e5" : "#1c1b1f")
            compare(completion_of(shell, "stream_width_field").opacity, 0.55)
            compare(String(shell.find("stream_status_box").color), dark ? "#4f378b" : "#eaddff")
        }
    }
}
