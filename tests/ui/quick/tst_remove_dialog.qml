import QtQuick
import QtTest
import QuickAccess
import ZavoTest

UiTestCase {
    id: test
    name: "RemoveDialog"

    InputProbe {
        id: probe
    }

    // ---- Fixture: the dialog asking for group 2 over the displays page ----

    // The page's Back button has the focus when the dialog opens.
    function open_dialog() {
        const shell = make_shell()
        verify(shell.set("current_page", 1))
        shell.show()
        tryCompare(shell.window, "active", true)
        shell.find("displays_back_button").forceActiveFocus()
        verify(shell.set("pending_remove_group", 2))
        const dialog = shell.find("RemoveMappingGroupDialog")
        verify(dialog !== null)
        waitForItemPolished(shell.find("remove_dialog_column"))
        return { shell: shell, dialog: dialog }
    }
    function focused_name(shell) {
        for (let item = shell.window.activeFocusItem; item; item = item.parent) {
            if (item.objectName !== "")
                return item.objectName
        }
        return "nothing"
    }
    function window_rect(shell, item) {
        const at = item.mapToItem(shell.window.contentItem, 0, 0)
        return Qt.rect(at.x, at.y, item.width, item.height)
    }
    function press_escape(shell, modifiers) {
        return probe.press(shell.window, Qt.Key_Escape, modifiers || Qt.NoModifier, "\x1b")
    }
    // Tab until the dialog holds the focus; false when the chain never reaches it.
    function tab_to_dialog(shell, dialog) {
        for (let i = 0; i < 12 && !dialog.activeFocus; ++i)
            probe.press(shell.window, Qt.Key_Tab, Qt.NoModifier, "\t")
        return dialog.activeFocus
    }

    // The accessible touch area of one of the dialog's buttons.
    function touch_of(button) {
        return button.children[0].children[3]
    }

    // ---- Remove ----

    function test_remove_confirms_the_pending_group_then_closes_data() {
        return [
            { tag: "as opened", confirmed: 2 },
            { tag: "a new index while open", pending: 0, confirmed: 0 },
            { tag: "the handler names another group", reply: 5, confirmed: 2 },
            { tag: "the handler closes the dialog itself", reply: -1, confirmed: 2 },
            { tag: "by the accessibility press", press: true, confirmed: 2 },
        ]
    }
    function test_remove_confirms_the_pending_group_then_closes(data) {
        const { shell, dialog } = open_dialog()
        if (data.pending !== undefined) {
            verify(shell.set("pending_remove_group", data.pending))
            compare(shell.find("RemoveMappingGroupDialog"), dialog, "the same dialog")
            compare(dialog.group_index, data.pending)
        }
        if (data.reply !== undefined)
            shell.reply("confirm_remove_mapping_group", "pending_remove_group", data.reply)
        const watch = createTemporaryObject(watcher, test, { shell: shell })

        if (data.press)
            verify(probe.do_press(touch_of(shell.find("remove_dialog_remove"))))
        else
            probe.click(shell.find("remove_dialog_remove"))

        compare(shell.calls, ["confirm_remove_mapping_group(" + data.confirmed + ")"])
        compare(watch.seen, [String(data.confirmed)],
                "the index is still pending while the handler runs")
        compare(shell.text_of("pending_remove_group"), "-1")
        compare(existing(shell), ["DisplaysPage"])
    }
    // What `pending_remove_group` holds when each callback reaches the shell.
    Component {
        id: watcher
        QtObject {
            required property FakeShell shell
            property var seen: []
            property Connections watch: Connections {
                target: shell
                function onCalls_changed() {
                    if (shell.calls.length)
                        seen.push(shell.text_of("pending_remove_group"))
                }
            }
        }
    }

    // ---- Cancel ----

    function test_cancel_closes_and_asks_nothing_data() {
        return [
            { tag: "Cancel", act: (shell) => probe.click(shell.find("remove_dialog_cancel")) },
            { tag: "Cancel's accessibility press",
              act: (shell) => verify(probe.do_press(touch_of(shell.find("remove_dialog_cancel")))) },
            // Over the page's Back button: the page underneath takes no click.
            { tag: "the backdrop", act: (shell) => probe.click(shell.window.contentItem, 56, 40) },
            { tag: "the backdrop below the card",
              act: (shell) => probe.click(shell.window.contentItem, 192, 500) },
            { tag: "Escape after Tab",
              act: (shell, dialog) => { verify(tab_to_dialog(shell, dialog)); verify(press_escape(shell)) } },
            { tag: "Ctrl+Escape after Tab",
              act: (shell, dialog) => {
                  verify(tab_to_dialog(shell, dialog))
                  verify(press_escape(shell, Qt.ControlModifier))
              } },
        ]
    }
    function test_cancel_closes_and_asks_nothing(data) {
        const { shell, dialog } = open_dialog()
        data.act(shell, dialog)
        compare(shell.text_of("pending_remove_group"), "-1")
        compare(existing(shell), ["DisplaysPage"])
        compare(shell.calls, [])
    }

    function test_clicks_on_the_card_keep_the_dialog() {
        const { shell, dialog } = open_dialog()
        const card = shell.find("remove_dialog_card")
        // Between the title and the message, beside the buttons, on the texts, on the border.
        for (const [x, y] of [[160, 52], [40, 140], [100, 30], [100, 80], [1, 92]]) {
            probe.click(card, x, y)
            compare(shell.find("RemoveMappingGroupDialog"), dialog, x + ", " + y)
        }
        compare(shell.text_of("pending_remove_group"), "2")
        compare(shell.calls, [])
    }

    // ---- Keys ----

    // The dialog holds the keys from its opening: the focus on Cancel, Tab and Shift+Tab
    // between its two buttons, Escape closing it rather than leaving the page, and the focus back
    // on Back when it closes.
    function test_the_dialog_holds_the_keys() {
        const { shell, dialog } = open_dialog()
        compare(focused_name(shell), "remove_dialog_cancel")
        const tab = (modifiers) => probe.press(shell.window, Qt.Key_Tab, modifiers, "\t")
        const stops = []
        for (const modifiers of [Qt.NoModifier, Qt.NoModifier, Qt.ShiftModifier]) {
            verify(tab(modifiers))
            stops.push(focused_name(shell))
        }
        compare(stops, ["remove_dialog_remove", "remove_dialog_cancel", "remove_dialog_remove"])
        verify(press_escape(shell))
        compare(shell.calls, [], "the page underneath took no Escape")
        compare(existing(shell), ["DisplaysPage"])
        compare(focused_name(shell), "displays_back_button")
    }

    // Return, Enter or Space activates the focused button and nothing else.
    function test_return_or_space_activates_the_focused_button_data() {
        return [
            { tag: "Return on Cancel", key: Qt.Key_Return, text: "\r", tabs: 0, calls: [] },
            { tag: "Space on Cancel", key: Qt.Key_Space, text: " ", tabs: 0, calls: [] },
            { tag: "Enter on Remove", key: Qt.Key_Enter, text: "\r", tabs: 1,
              calls: ["confirm_remove_mapping_group(2)"] },
            { tag: "Space on Remove", key: Qt.Key_Space, text: " ", tabs: 1,
              calls: ["confirm_remove_mapping_group(2)"] },
        ]
    }
    function test_return_or_space_activates_the_focused_button(data) {
        const { shell, dialog } = open_dialog()
        for (let i = 0; i < data.tabs; ++i)
            probe.press(shell.window, Qt.Key_Tab, Qt.NoModifier, "\t")
        verify(probe.press(shell.window, data.key, Qt.NoModifier, data.text))
        compare(shell.calls, data.calls)
        compare(shell.text_of("pending_remove_group"), "-1")
        compare(existing(shell), ["DisplaysPage"])
    }

    function test_the_dialog_and_its_buttons_answer_assistive_technology() {
        const { shell, dialog } = open_dialog()
        const backdrop = shell.find("remove_dialog_backdrop")
        compare([probe.role(backdrop), probe.text(backdrop, "name")],
                ["Dialog", "Remove mapping group?"])
        const buttons = [shell.find("remove_dialog_cancel"), shell.find("remove_dialog_remove")]
        const labels = ["Cancel removing mapping group", "Confirm removing mapping group"]
        for (let i = 0; i < 2; ++i) {
            const touch = touch_of(buttons[i])
            compare([probe.role(touch), probe.text(touch, "name")], ["Button", labels[i]])
            compare(probe.actions(touch), ["Press"])
            verify(probe.state(touch, "focusable"))
            compare(probe.state(touch, "focused"), i === 0)
        }
        compare(shell.calls, [])
        compare(shell.text_of("pending_remove_group"), "2")
    }

    // ---- Look ----

    function test_the_card_its_texts_and_buttons() {
        const { shell, dialog } = open_dialog()
        const card = shell.find("remove_dialog_card")
        compare(window_rect(shell, dialog), Qt.rect(0, 0, 384, 544))
        compare(window_rect(shell, card), Qt.rect(32, 180, 320, 184))
        compare([card.radius, card.border.width], [28, 1])
        const title = shell.find("remove_dialog_title")
        const message = shell.find("remove_dialog_message")
        compare(window_rect(shell, title), Qt.rect(52, 200, 280, 28))
        compare(window_rect(shell, message), Qt.rect(52, 236, 280, 52))
        compare([title.font.pixelSize, title.font.weight, message.font.pixelSize],
                [22, Font.Medium, 14])
        verify(message.lineCount > 1, "the message wraps")
        compare([probe.role(title), probe.text(title, "name")],
                ["StaticText", "Remove mapping group?"])
        compare([probe.role(message), probe.text(message, "name")],
                ["StaticText", "Its target, sizing and stream settings will be discarded."])
        const cancel = shell.find("remove_dialog_cancel")
        const remove = shell.find("remove_dialog_remove")
        compare(window_rect(shell, cancel), Qt.rect(132, 296, 96, 48))
        compare(window_rect(shell, remove), Qt.rect(236, 296, 96, 48))
        compare([cancel.text, cancel.destructive, remove.text, remove.destructive],
                ["Cancel", false, "Remove", true])

        for (const s of [{ scheme: 2, card: "#2a282d", border: "#938f99", text: "#e6e1e5" },
                         { scheme: 1, card: "#f8f3f9", border: "#79747e", text: "#1c1b1f" }]) {
            shell.set_scheme(s.scheme)
            compare([String(card.color), String(card.border.color), String(title.color),
                     String(message.color)], [s.card, s.border, s.text, s.text])
        }
    }

    function test_the_page_shows_through_undimmed() {
        const shell = make_shell()
        verify(shell.set("current_page", 1))
        shell.show()
        tryCompare(shell.window, "active", true)
        const points = [[5, 5], [56, 40], [200, 500]]
        const before = points.map(p => String(shell.pixel(p[0], p[1])))
        verify(shell.set("pending_remove_group", 2))
        verify(shell.find("RemoveMappingGroupDialog") !== null)
        compare(points.map(p => String(shell.pixel(p[0], p[1]))), before)
    }
}
