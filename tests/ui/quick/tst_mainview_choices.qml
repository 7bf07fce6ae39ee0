import QtQuick
import QtTest
import QuickAccess
import ZavoTest

UiTestCase {
    id: test
    name: "MainViewChoices"

    InputProbe {
        id: probe
    }

    readonly property var target_details: ["Desk · Primary display", "Side · 1920 × 1080",
                                           "Stream only · Create a virtual display"]
    readonly property var target_short: ["Desk", "Side", "Stream only"]
    readonly property var reference_details: ["Desk · 2560 × 1440", "Manual · Enter display geometry"]
    readonly property var reference_short: ["Desk", "Manual"]

    // A shown window with choices in both lists and the given root properties set after them.
    function shown(values) {
        const shell = make_shell()
        const lists = { target_screen_choice_details: target_details,
                        target_screen_choices: target_short,
                        reference_choice_details: reference_details,
                        reference_choices: reference_short }
        for (const name in lists)
            verify(shell.set(name, lists[name]), name)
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
    function popup_of(box) {
        for (let i = 0; i < box.data.length; ++i) {
            if (box.data[i].objectName === "drop_down_popup")
                return box.data[i]
        }
        return null
    }
    function field_text(box) {
        return box.children[0].children[0].text
    }
    function rect_in(item, ancestor) {
        const p = item.mapToItem(ancestor, 0, 0)
        return Qt.rect(p.x, p.y, item.width, item.height)
    }

    // ---- Enabled states ----

    function test_enable_table_data() {
        const empty = { target_screen_choice_details: [], target_screen_choices: [],
                        reference_choice_details: [], reference_choices: [] }
        return [
            { tag: "idle", values: {}, enabled: [true, true, true, true, true] },
            { tag: "busy", values: { mapping_busy: true },
              enabled: [false, false, false, false, false] },
            { tag: "running", values: { mapping_running: true },
              enabled: [false, false, false, false, false] },
            { tag: "idle, no entries", values: empty, enabled: [false, true, false, true, true] },
        ]
    }
    function test_enable_table(data) {
        const shell = shown(data.values)
        const names = ["target_screen_drop_down", "configure_button", "reference_drop_down",
                       "sizing_drop_down", "rendering_button"]
        for (let i = 0; i < names.length; ++i) {
            const control = item(shell, names[i])
            compare(control.enabled, data.enabled[i], names[i])
            compare(control.opacity, data.enabled[i] ? 1 : 0.38, names[i])
        }
        // A disabled drop-down cannot be opened by a click or by Return.
        for (const name of ["target_screen_drop_down", "reference_drop_down"]) {
            const box = item(shell, name)
            if (box.enabled)
                continue
            probe.click(box)
            box.forceActiveFocus()
            probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
            wait(20)
            verify(!box.popup_open, name + " stays closed")
        }
        probe.click(item(shell, "configure_button"))
        probe.do_press(item(shell, "rendering_button").children[0])
        compare(shell.calls, data.enabled[1] ? ["open_displays_page()"] : [])
        compare(shell.text_of("current_page"), data.enabled[4] ? "5" : "0")
    }

    function test_closed_fields_show_the_short_label_or_nothing_data() {
        return [
            { tag: "-1", index: -1, target: "", reference: "" },
            { tag: "1", index: 1, target: "Side", reference: "Manual" },
            { tag: "past the end", index: 3, target: "", reference: "" },
        ]
    }
    function test_closed_fields_show_the_short_label_or_nothing(data) {
        const shell = shown({ target_screen_index: data.index, reference_choice_index: data.index })
        const target = item(shell, "target_screen_drop_down")
        const reference = item(shell, "reference_drop_down")
        compare([target.current_value, field_text(target)], [data.target, data.target])
        compare([reference.current_value, field_text(reference)], [data.reference, data.reference])
    }

    // ---- Picks ----

    function test_a_pick_by_mouse_writes_the_index_then_raises_once_data() {
        return [
            { tag: "target", box: "target_screen_drop_down", property: "target_screen_index",
              row: 2, shown: "Stream only", row_text: "Stream only · Create a virtual display",
              raised: "target_screen_selected()" },
            { tag: "shared reference", box: "reference_drop_down",
              property: "reference_choice_index", row: 1, shown: "Manual",
              row_text: "Manual · Enter display geometry", raised: "mapping_choice_changed()" },
            { tag: "sizing", box: "sizing_drop_down", property: "sizing_strategy_index", row: 2,
              shown: "Integer", row_text: "Integer", raised: "manual_reference_edited()" },
        ]
    }
    function test_a_pick_by_mouse_writes_the_index_then_raises_once(data) {
        const shell = shown({})
        const box = item(shell, data.box)
        probe.click(box)
        const popup = popup_of(box)
        tryCompare(popup, "opened", true)
        const row = popup.contentItem.itemAtIndex(data.row)
        compare(row.option, data.row_text)
        probe.click(row)
        tryCompare(popup, "visible", false)
        compare(shell.text_of(data.property), String(data.row))
        compare(shell.calls, [data.raised])
        compare(field_text(box), data.shown)
    }

    function test_target_keys_at_the_ends_keep_the_row_and_raise_once_data() {
        return [
            { tag: "Up on row 0", start: 0, key: Qt.Key_Up },
            { tag: "Down on the last row", start: 2, key: Qt.Key_Down },
        ]
    }
    function test_target_keys_at_the_ends_keep_the_row_and_raise_once(data) {
        const shell = shown({ target_screen_index: data.start })
        item(shell, "target_screen_drop_down").forceActiveFocus()
        verify(probe.press(shell.window, data.key, Qt.NoModifier, ""))
        compare(shell.text_of("target_screen_index"), String(data.start))
        compare(shell.calls, ["target_screen_selected()"])
    }

    // ---- Configure and rendering buttons ----

    function test_configure_follows_the_target_kind_at_activation() {
        const shell = shown({})
        const configure = item(shell, "configure_button")
        compare([configure.icon, configure.label], [3, "Configure displays"])
        probe.click(configure)
        verify(shell.set("stream_only_selected", true))
        compare([configure.icon, configure.label], [2, "Configure stream-only screen"])
        probe.do_press(configure.children[0])
        compare(shell.calls, ["open_displays_page()", "open_stream_screen_page()"])
    }

    function test_rendering_settings_keys_and_stream_only_hiding() {
        const shell = shown({})
        const button = item(shell, "rendering_button")
        compare([button.icon, button.label], [2, "Rendering settings"])
        button.forceActiveFocus()
        probe.press(shell.window, Qt.Key_A, Qt.NoModifier, "a")
        compare(shell.text_of("current_page"), "0", "a letter does nothing")
        verify(probe.press(shell.window, Qt.Key_Space, Qt.NoModifier, " "))
        compare(shell.text_of("current_page"), "5")

        const shell2 = shown({ stream_only_selected: true })
        const section = item(shell2, "sizing_section")
        verify(!item(shell2, "rendering_button").visible)
        // The column keeps its 48 in both rows, so the drop-downs keep their widths.
        compare(rect_in(item(shell2, "rendering_cell"), section), Qt.rect(304, 24, 48, 48))
        compare(rect_in(item(shell2, "rendering_column_spacer"), section), Qt.rect(304, 0, 48, 20))
        compare(item(shell2, "reference_drop_down").width, 144)
        compare(item(shell2, "sizing_drop_down").width, 144)
    }

    // ---- Manual reference card ----

    function test_manual_reference_card_data() {
        return [
            { tag: "ready, idle", values: { geometry_inputs_ready: true }, enabled: true },
            { tag: "not ready", values: { geometry_inputs_ready: false }, enabled: false },
            { tag: "ready, running", values: { geometry_inputs_ready: true, mapping_running: true },
              enabled: false },
        ]
    }
    function test_manual_reference_card(data) {
        const values = Object.assign({ manual_reference_selected: true }, data.values)
        const shell = shown(values)
        const card = item(shell, "manual_reference_card")
        const section = item(shell, "sizing_section")
        compare([card.icon, card.label, card.framed], [3, "Configure manual reference display",
                                                       false])
        compare(rect_in(card, section), Qt.rect(120, 0, 24, 24))
        compare(item(shell, "reference_caption").width, 120)
        compare(card.enabled, data.enabled)
        const raised = data.enabled ? ["open_manual_reference_page()"] : []
        probe.click(card)
        compare(shell.calls, raised, "click")
        shell.clear_calls()
        card.forceActiveFocus()
        probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
        compare(shell.calls, raised, "Return")
        shell.clear_calls()
        probe.do_press(card.children[0])
        compare(shell.calls, raised, "accessibility press")

        verify(shell.set("manual_reference_selected", false))
        compare(shell.find("manual_reference_card"), null)
        tryCompare(item(shell, "reference_caption"), "width", 144)
    }

    function test_captions_are_accessible_texts() {
        const shell = shown({})
        for (const [name, text] of [["target_screen_label", "Target screen"],
                                    ["reference_caption", "Shared reference"],
                                    ["sizing_caption", "Sizing"]]) {
            const caption = item(shell, name)
            compare(probe.role(caption), "StaticText", name)
            compare(probe.text(caption, "name"), text, name)
            compare([caption.font.pixelSize, caption.font.weight, caption.height],
                    [14, Font.Medium, 20], name)
            compare(caption.verticalAlignment, Text.AlignBottom, name)
        }
    }

    // ---- Profile bar ----

    function test_selector_toggles_the_menu_data() {
        return [
            { tag: "Return", busy: false, act: "Return", toggles: true },
            { tag: "Space", busy: false, act: "Space", toggles: true },
            { tag: "click", busy: false, act: "click", toggles: true },
            { tag: "accessibility press", busy: false, act: "press", toggles: true },
            { tag: "Return while busy", busy: true, act: "Return", toggles: false },
            { tag: "click while busy", busy: true, act: "click", toggles: true },
        ]
    }
    function test_selector_toggles_the_menu(data) {
        const shell = shown({ profile_action_busy: data.busy, current_profile_name: "work" })
        const view = item(shell, "MappingView")
        const selector = item(shell, "profile_menu_button")
        const chevron = item(shell, "profile_selector_chevron")
        const touch = item(shell, "profile_selector_touch")
        compare(probe.role(touch), "Button")
        compare(probe.text(touch, "name"), "Configuration profiles, current work")
        const act = () => {
            if (data.act === "click") {
                probe.click(touch)
            } else if (data.act === "press") {
                probe.do_press(touch)
            } else {
                item(shell, "profile_selector_keys").forceActiveFocus()
                if (data.act === "Return")
                    probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
                else
                    probe.press(shell.window, Qt.Key_Space, Qt.NoModifier, " ")
            }
        }
        for (const open of [true, false]) {
            act()
            const expected = data.toggles ? open : false
            compare(view.profiles_menu_open, expected, "after " + (open ? "one" : "two"))
            compare(selector.profiles_menu_open, expected)
            compare(chevron.kind, expected ? "chevron_up" : "chevron_down")
        }
        compare(selector.focused, !data.busy && data.act !== "press")
        compare(shell.calls, [])
    }

    // Focused by Tab, the selector shows its state layer and says so to assistive technology;
    // while a profile operation runs it is no focusable control.
    function test_the_focused_selector_shows_it() {
        const shell = shown({ current_profile_name: "work" })
        const selector = item(shell, "profile_menu_button")
        const touch = item(shell, "profile_selector_touch")
        const layer = item(shell, "profile_selector_layer")
        compare([probe.state(touch, "focusable"), probe.state(touch, "focused")], [true, false])
        for (let i = 0; i < 10 && !selector.focused; ++i)
            probe.press(shell.window, Qt.Key_Tab, Qt.NoModifier, "\t")
        verify(selector.focused, "Tab reaches the selector")
        verify(probe.state(touch, "focused"), "the focus is reported")
        tryCompare(layer, "opacity", 0.12)
        probe.press(shell.window, Qt.Key_Tab, Qt.NoModifier, "\t")
        verify(!probe.state(touch, "focused"))
        tryCompare(layer, "opacity", 0)
        verify(shell.set("profile_action_busy", true))
        verify(!probe.state(touch, "focusable"))
    }

    function test_selector_look_follows_the_menu_and_scheme() {
        const shell = shown({ current_profile_name: "default" })
        const view = item(shell, "MappingView")
        const face = item(shell, "profile_selector_face")
        const name = item(shell, "profile_selector_name")
        compare(rect_in(item(shell, "profile_menu_button"), item(shell, "profile_bar")),
                Qt.rect(152, 0, 200, 56))
        compare([name.text, item(shell, "profile_selector_caption").opacity], ["default", 0.72])
        shell.set_scheme(2)
        tryCompare(face.border, "width", 0)  // dark, closed
        shell.set_scheme(1)
        tryCompare(face.border, "width", 1)  // light, closed
        compare(item(shell, "save_status").border.width, 1)
        view.profiles_menu_open = true
        compare(face.border.width, 2, "open")
        tryCompare(face, "color", Colours.primary_container)
        compare(name.color, Colours.on_primary_container)
    }

    function test_save_status_pill_cross_fades() {
        const shell = shown({})
        const busy_layer = item(shell, "save_busy_layer")
        const done_layer = item(shell, "save_done_layer")
        const text = item(shell, "save_status_text")
        compare(rect_in(item(shell, "save_status"), item(shell, "profile_bar")),
                Qt.rect(0, 0, 144, 56))
        compare([busy_layer.opacity, done_layer.opacity, text.text], [0, 1, "Saved"])
        compare(probe.text(text, "name"), "Saved")
        compare(probe.role(item(shell, "save_spinner")), "ProgressBar")

        verify(shell.set("profile_action_busy", true))
        compare(text.text, "Saving…", "the text changes at once")
        compare(item(shell, "target_screen_drop_down").enabled, true)
        // Both layers ease from where they stood: neither has jumped yet.
        verify(busy_layer.opacity < 1 && done_layer.opacity > 0, "animated, not switched")
        for (let i = 0; i < 10 && done_layer.opacity > 0; ++i) {
            fuzzyCompare(busy_layer.opacity + done_layer.opacity, 1, 0.001)
            wait(20)
        }
        tryCompare(busy_layer, "opacity", 1)
        compare(done_layer.opacity, 0)

        // The badge and text cells stand as a group with equal gaps.
        const badge = item(shell, "save_status_badge_cell")
        const cell = item(shell, "save_status_text_cell")
        compare(badge.width, 36)
        compare(cell.width, text.implicitWidth - 3.5)
        const gap = badge.x
        fuzzyCompare(cell.x - (badge.x + 36), gap, 0.5)
        fuzzyCompare(144 - (cell.x + cell.width), gap, 0.5)
    }
}
