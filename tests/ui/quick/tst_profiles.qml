import QtQuick
import QtTest
import QuickAccess
import ZavoTest

UiTestCase {
    id: test
    name: "Profiles"

    InputProbe {
        id: probe
    }

    // A shown window with the given root properties, its main view and its key scope focused.
    function shown(values) {
        const shell = make_shell()
        for (const name in values)
            verify(shell.set(name, values[name]), name)
        shell.show()
        tryCompare(shell.window, "active", true)
        const view = item(shell, "MappingView")
        view.children[0].forceActiveFocus()
        return { shell: shell, view: view }
    }
    function item(shell, name) {
        const found = shell.find(name)
        verify(found !== null, name + " exists")
        return found
    }
    function inside(parent, name) {
        for (let i = 0; i < parent.children.length; ++i) {
            const child = parent.children[i]
            if (child.objectName === name)
                return child
            const found = inside(child, name)
            if (found)
                return found
        }
        return null
    }
    function row(shell, index) {
        return item(shell, "profile_row_" + index)
    }
    function control(shell, index, name) {
        const found = inside(row(shell, index), name)
        verify(found !== null, name + " of row " + index)
        return found
    }
    function x_in(item, ancestor) {
        return item.mapToItem(ancestor, 0, 0).x
    }
    function open_menu(view) {
        view.profiles_menu_open = true
        tryCompare(inside(view, "profiles_menu"), "opacity", 1)
    }
    function type_text(shell, text) {
        for (const character of text)
            probe.press(shell.window, character.toUpperCase().charCodeAt(0), Qt.NoModifier,
                        character)
    }

    readonly property var three: ["default", "work", "Living room evenings and weekends"]

    // ---- What the landed rules give the menu and the dialog ----

    function test_positions_and_texts_follow_the_rules_data() {
        return [
            { tag: "one profile, menu open", values: { profile_rows: ["default"] },
              open: true, menu_y: 67 },
            { tag: "one profile, menu closed with an error",
              values: { profile_rows: ["default"], error_text: "Couldn’t switch: busy" },
              open: false, menu_y: 91 },
            { tag: "three profiles, menu open, top kept at 4",
              values: { profile_rows: three, max_profiles: 3 }, open: true, menu_y: 4,
              new_row: "Profile limit reached" },
            { tag: "mode 1", values: { profile_rows: ["default"], max_profiles: 3 }, mode: 1,
              title: "New profile", confirm: "Create", cancel: "Cancel", width: 96,
              cancel_x: 80, dialog_y: 128, shown: true, destructive: false },
            { tag: "mode 2", values: { profile_rows: ["default"] }, mode: 2,
              title: "Rename profile", confirm: "Rename", cancel: "Cancel", width: 96,
              cancel_x: 80, dialog_y: 128, shown: true, destructive: false },
            { tag: "mode 3, one profile", values: { profile_rows: ["default"] }, mode: 3,
              target: "default", title: "Keep one profile",
              message: "At least one configuration profile is required.", cancel: "Close",
              width: 96, cancel_x: 80, dialog_y: 164, shown: false, destructive: true },
            { tag: "mode 3, two profiles", values: { profile_rows: ["default", "work"] },
              mode: 3, target: "work", title: "Delete work?", confirm: "Delete",
              cancel: "Cancel", width: 96, cancel_x: 80, dialog_y: 164, shown: true,
              destructive: true },
            { tag: "mode 4", values: { profile_rows: ["default", "work"] }, mode: 4,
              target: "work", title: "Switch to work?",
              message: "The current mapping will restart to apply this profile.",
              confirm: "Switch & restart", cancel: "Cancel", width: 128, cancel_x: 48,
              dialog_y: 164, shown: true, destructive: false },
        ]
    }
    function test_positions_and_texts_follow_the_rules(data) {
        const { shell, view } = shown(data.values)
        if (data.menu_y !== undefined) {
            view.profiles_menu_open = data.open
            const menu = item(shell, "profiles_menu")
            tryCompare(menu, "y", data.menu_y)
            tryCompare(menu, "opacity", data.open ? 1 : 0)
            compare(item(shell, "profiles_menu_wrapper").visible, data.open)
            if (data.new_row) {
                const new_row = item(shell, "new_profile_row")
                compare([new_row.text, new_row.opacity, new_row.touch.enabled],
                        [data.new_row, 0.38, false])
            }
            return
        }
        view.profile_action_target = data.target ?? ""
        view.profile_action_mode = data.mode
        const panel = item(shell, "profile_dialog_panel")
        tryCompare(panel, "y", data.dialog_y)
        compare(panel.height, data.dialog_y === 128 ? 288 : 216)
        compare(item(shell, "profile_dialog_title").text, data.title)
        if (data.message)
            compare(item(shell, "profile_dialog_message").text, data.message)
        const confirm = item(shell, "profile_dialog_confirm")
        const cancel = item(shell, "profile_dialog_cancel")
        compare([confirm.visible, confirm.width, confirm.destructive],
                [data.shown, data.width, data.destructive])
        if (data.confirm)
            compare(confirm.text, data.confirm)
        compare(cancel.text, data.cancel)
        compare(x_in(cancel, item(shell, "profile_dialog_actions")), data.cancel_x)
        compare(x_in(item(shell, "profile_dialog_actions"), panel), 20)
        const names = data.mode === 1 || data.mode === 2
        compare(item(shell, "profile_name_editor_site").item !== null, names)
        compare(item(shell, "profile_name_notice_site").item !== null, names)
        if (names) {
            const editor = item(shell, "profile_name_editor")
            compare(Qt.rect(x_in(editor, panel), editor.mapToItem(panel, 0, 0).y, editor.width,
                            editor.height), Qt.rect(20, 108, 280, 48))
            const notice = item(shell, "profile_name_notice")
            compare([notice.mapToItem(panel, 0, 0).y, notice.width, notice.height],
                    [164, 280, 16])
        }
    }

    function test_the_menu_column_and_its_switch() {
        const { shell, view } = shown({ profile_rows: three, current_profile_name: "work",
                                        max_profiles: 3 })
        open_menu(view)
        const panel = item(shell, "profiles_menu_panel")
        compare(panel.height, 345)
        for (let i = 0; i < 3; ++i) {
            const r = row(shell, i)
            const p = r.mapToItem(panel, 0, 0)
            compare(Qt.rect(p.x, p.y, r.width, r.height), Qt.rect(4, 52 + 48 * i, 240, 48))
        }
        const at = name => item(shell, name).mapToItem(panel, 0, 0).y
        compare([at("profiles_menu_separator"), at("new_profile_row"), at("profile_folder_row"),
                 at("login_switch_row")], [196, 197, 245, 293])
        const login = item(shell, "login_switch")
        compare(login.x, 12 + (216 - login.width) / 2)
        compare(item(shell, "profiles_menu_current").text, "Current · work")
        // The two header texts 1 apart, centred as a pair in the 48-high header.
        const header = item(shell, "profiles_menu_header")
        const title = item(shell, "profiles_menu_title")
        const current = item(shell, "profiles_menu_current")
        const top = title.mapToItem(header, 0, 0).y
        compare(current.mapToItem(header, 0, 0).y - (top + title.height), 1)
        fuzzyCompare(top, (48 - title.height - 1 - current.height) / 2, 0.5)
        // The long name is cut inside its 112.
        const long_name = control(shell, 2, "profile_row_name")
        compare([long_name.width, long_name.truncated], [112, true])
    }

    // ---- The dialog's Confirm ----

    function test_confirm_without_a_name_asks_for_one_and_typing_clears_it() {
        const { shell, view } = shown({ profile_rows: ["default"], max_profiles: 3 })
        open_menu(view)
        verify(probe.do_press(item(shell, "new_profile_row").touch), "the press opens it as a click")
        compare([view.profiles_menu_open, view.profile_action_mode], [false, 1])
        view.profile_action_mode = 0
        open_menu(view)
        probe.click(item(shell, "new_profile_row"))
        compare([view.profiles_menu_open, view.profile_action_mode], [false, 1])
        probe.click(item(shell, "profile_dialog_confirm"))
        const notice = item(shell, "profile_name_notice")
        compare(notice.text, "Enter a profile name")
        compare([view.profile_action_mode, shell.calls], [1, []])
        item(shell, "profile_name_editor").forceActiveFocus()
        type_text(shell, "l")
        compare([view.profile_name_input, notice.text], ["l", ""])
    }

    function test_confirm_raises_the_modes_callback_once_then_closes_data() {
        return [
            { tag: "create", mode: 1, input: "lab", raised: 'create_profile("lab")' },
            { tag: "create, blanks", mode: 1, input: "  ", raised: 'create_profile("  ")' },
            { tag: "rename", mode: 2, target: "work", input: "home",
              raised: 'rename_profile("work", "home")' },
            { tag: "delete", mode: 3, target: "work", raised: 'delete_profile("work")' },
            { tag: "switch", mode: 4, target: "work", raised: 'switch_profile("work")' },
        ]
    }
    function test_confirm_raises_the_modes_callback_once_then_closes(data) {
        const { shell, view } = shown({ profile_rows: ["default", "work"] })
        view.profile_action_target = data.target ?? ""
        view.profile_name_input = data.input ?? ""
        view.profile_name_error = "stale"
        view.profile_action_mode = data.mode
        const confirm = item(shell, "profile_dialog_confirm")
        probe.click(confirm)
        compare(shell.calls, [data.raised])
        compare([view.profile_action_mode, view.profile_name_error], [0, ""])
        compare(item(shell, "profile_dialog_wrapper").visible, false)
        probe.click(confirm)
        compare(shell.calls, [data.raised], "a second click raises nothing")
    }

    function test_cancel_backdrop_and_escape_keep_target_and_input_data() {
        return [{ tag: "Cancel" }, { tag: "backdrop" }, { tag: "Escape" }]
    }
    function test_cancel_backdrop_and_escape_keep_target_and_input(data) {
        const { shell, view } = shown({ profile_rows: ["default", "work"] })
        open_menu(view)
        probe.click(control(shell, 1, "profile_row_rename"))
        compare([view.profile_action_mode, view.profile_action_target, view.profile_name_input],
                [2, "work", "work"])
        view.profile_name_error = "Enter a profile name"
        // A click on the panel away from its controls does nothing.
        probe.click(item(shell, "profile_dialog_panel"), 160, 90)
        compare(view.profile_action_mode, 2)
        if (data.tag === "Cancel")
            probe.click(item(shell, "profile_dialog_cancel"))
        else if (data.tag === "backdrop")
            probe.click(item(shell, "profile_dialog_backdrop"), 10, 10)
        else
            probe.press(shell.window, Qt.Key_Escape, Qt.NoModifier, "")
        compare([view.profile_action_mode, view.profile_name_error, view.profile_action_target,
                 view.profile_name_input], [0, "", "work", "work"])
        compare(shell.calls, [])
    }

    // The field goes with the dialog; the view keeps the keys, so Escape then hides the window.
    function test_escape_after_a_confirm_from_the_field_reaches_the_view() {
        const { shell, view } = shown({ profile_rows: ["default"] })
        view.profile_action_mode = 1
        item(shell, "profile_name_editor").forceActiveFocus()
        type_text(shell, "a")
        probe.click(item(shell, "profile_dialog_confirm"))
        probe.press(shell.window, Qt.Key_Escape, Qt.NoModifier, "")
        probe.release(shell.window, Qt.Key_Escape, Qt.NoModifier, "")
        compare(shell.calls, ['create_profile("a")', "hide_window()"])
    }

    function test_return_in_the_name_field_raises_nothing() {
        const { shell, view } = shown({ profile_rows: ["default"] })
        view.profile_action_mode = 1
        item(shell, "profile_name_editor").forceActiveFocus()
        type_text(shell, "ab")
        probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
        compare([view.profile_action_mode, view.profile_name_input, shell.calls], [1, "ab", []])
    }

    function test_delete_messages_data() {
        const another = "This action cannot be undone."
        return [
            { tag: "another profile", target: "default", running: false, message: another },
            { tag: "another profile, running", target: "default", running: true,
              message: another },
            { tag: "another by letter case", target: "Work", running: false, message: another },
            { tag: "the current profile, running", target: "work", running: true,
              message: "Another profile will become active and the mapping will restart." },
            { tag: "the current profile, idle", target: "work", running: false,
              message: "Another profile will become active after deletion." },
        ]
    }
    function test_delete_messages(data) {
        const { shell, view } = shown({ profile_rows: ["default", "work"],
                                        current_profile_name: "work",
                                        mapping_running: data.running })
        view.profile_action_target = data.target
        view.profile_action_mode = 3
        compare(item(shell, "profile_dialog_message").text, data.message)
    }

    // ---- Profile rows ----

    function test_row_clicks_data() {
        return [
            { tag: "the current row", index: 1, running: false, calls: [], mode: 0 },
            { tag: "another row, idle", index: 0, running: false,
              calls: ['switch_profile("default")'], mode: 0 },
            { tag: "another row, running", index: 0, running: true, calls: [], mode: 4,
              target: "default" },
            { tag: "rename", index: 0, control: "profile_row_rename", running: false, calls: [],
              mode: 2, target: "default", input: "default" },
            { tag: "delete", index: 0, control: "profile_row_delete", running: false, calls: [],
              mode: 3, target: "default", input: "kept" },
        ]
    }
    // A click and the accessibility press alike.
    function test_row_clicks(data) {
        for (const how of ["click", "press"]) {
            const { shell, view } = shown({ profile_rows: ["default", "work"],
                                            current_profile_name: "work",
                                            mapping_running: data.running })
            open_menu(view)
            view.profile_name_input = "kept"
            view.profile_name_error = "old"
            const target = control(shell, data.index, data.control ?? "profile_row_switch")
            if (how === "click")
                probe.click(target)
            else
                verify(probe.do_press(target))
            compare(view.profiles_menu_open, false, how)
            compare(shell.calls, data.calls, how)
            compare(view.profile_action_mode, data.mode, how)
            if (data.target !== undefined)
                compare(view.profile_action_target, data.target, how)
            if (data.input !== undefined)
                compare(view.profile_name_input, data.input, how)
            compare(view.profile_name_error, data.mode === 2 ? "" : "old", how)
        }
    }

    function test_the_current_row_is_matched_byte_for_byte() {
        const { shell, view } = shown({ profile_rows: ["Work", "work"],
                                        current_profile_name: "work" })
        open_menu(view)
        const sites = [0, 1].map(i => control(shell, i, "profile_row_check_site").item !== null)
        compare(sites, [false, true])
        compare(probe.text(control(shell, 0, "profile_row_switch"), "name"),
                "Switch to profile Work")
        compare(probe.text(control(shell, 1, "profile_row_switch"), "name"),
                "Current profile work")
        compare([control(shell, 0, "profile_row_name").font.weight,
                 control(shell, 1, "profile_row_name").font.weight], [Font.Normal, Font.Medium])
        compare(control(shell, 1, "profile_row_face").color, Colours.primary_container)
        compare(control(shell, 1, "profile_row_name").color, Colours.on_primary_container)
        compare(control(shell, 0, "profile_row_face").color, Qt.rgba(0, 0, 0, 0))
        compare(control(shell, 0, "profile_row_bin").fill, Colours.error)
        // The mark moves with the shell's report.
        verify(shell.set("current_profile_name", "Work"))
        compare([0, 1].map(i => control(shell, i, "profile_row_check_site").item !== null),
                [true, false])
    }

    function test_hover_lights_only_live_entries_data() {
        return [
            { tag: "rename control: the row stays unlit", values: {}, hover: "rename",
              face: "transparent", layer: 0.08 },
            { tag: "row", values: {}, hover: "switch", face: "surface" },
            { tag: "new profile available", values: {}, hover: "new_profile_row",
              face: "surface" },
            { tag: "new profile at the limit", values: { profile_rows: three },
              hover: "new_profile_row", face: "transparent" },
            { tag: "folder while busy", values: { profile_action_busy: true },
              hover: "profile_folder_row", face: "transparent" },
        ]
    }
    function test_hover_lights_only_live_entries(data) {
        const values = { profile_rows: ["default", "work"], current_profile_name: "work",
                         max_profiles: 3 }
        for (const name in data.values)
            values[name] = data.values[name]
        const { shell, view } = shown(values)
        open_menu(view)
        const colour = data.face === "surface" ? Colours.surface : Qt.rgba(0, 0, 0, 0)
        if (data.hover === "rename" || data.hover === "switch") {
            probe.hover(control(shell, 0, "profile_row_" + data.hover))
            tryCompare(control(shell, 0, "profile_row_face"), "color", colour)
            if (data.layer)
                tryCompare(control(shell, 0, "profile_row_rename_layer"), "opacity", data.layer)
        } else {
            const entry = item(shell, data.hover)
            probe.hover(entry)
            // Past the 100 ms the face would take to light.
            wait(150)
            tryCompare(entry.children[0], "color", colour)
        }
        probe.leave(shell.window)
    }

    function test_busy_dims_rows_and_disables_folder_and_switch() {
        const { shell, view } = shown({ profile_rows: ["default", "work"],
                                        current_profile_name: "default",
                                        profile_action_busy: true, max_profiles: 3 })
        // The selector still opens the menu on a click.
        probe.click(item(shell, "profile_selector_touch"))
        compare(view.profiles_menu_open, true)
        tryCompare(item(shell, "profiles_menu"), "opacity", 1)
        for (const i of [0, 1]) {
            compare(row(shell, i).opacity, 0.38)
            for (const name of ["profile_row_switch", "profile_row_rename", "profile_row_delete"])
                verify(probe.state(control(shell, i, name), "disabled"), name + " " + i)
        }
        const folder = item(shell, "profile_folder_row")
        compare([folder.opacity, folder.touch.enabled], [0.38, false])
        verify(probe.state(folder.touch, "disabled"))
        compare(item(shell, "new_profile_row").opacity, 0.38)
        compare(item(shell, "login_switch").enabled, false)
        // A click on an inert part reaches only the catcher under the menu, which closes it.
        for (const target of [control(shell, 1, "profile_row_switch"),
                              control(shell, 1, "profile_row_delete"), folder,
                              item(shell, "login_switch")]) {
            open_menu(view)
            probe.click(target)
            compare(view.profiles_menu_open, false, target.objectName)
        }
        compare([view.profile_action_mode, shell.calls], [0, []])
        // Disabled, they offer nothing to press.
        open_menu(view)
        for (const target of [control(shell, 1, "profile_row_switch"),
                              control(shell, 1, "profile_row_rename"),
                              control(shell, 1, "profile_row_delete"), folder.touch,
                              item(shell, "new_profile_row").touch])
            verify(!probe.do_press(target), target.objectName)
        compare([view.profiles_menu_open, view.profile_action_mode, shell.calls], [true, 0, []])
    }

    function test_open_profile_folder_closes_the_menu_first_data() {
        return [{ tag: "click" }, { tag: "accessibility press", press: true }]
    }
    function test_open_profile_folder_closes_the_menu_first(data) {
        const { shell, view } = shown({ profile_rows: ["default"] })
        open_menu(view)
        let open_when_raised = null
        const watch = () => open_when_raised = view.profiles_menu_open
        shell.calls_changed.connect(watch)
        if (data.press)
            verify(probe.do_press(item(shell, "profile_folder_row").touch))
        else
            probe.click(item(shell, "profile_folder_row"))
        shell.calls_changed.disconnect(watch)
        compare([open_when_raised, view.profiles_menu_open], [false, false])
        compare(shell.calls, ["open_profile_folder_clicked()"])
    }

    function test_clicks_off_the_rows_reach_the_catcher_data() {
        return [{ tag: "header", name: "profiles_menu_header", x: 120, y: 24 },
                { tag: "separator", name: "profiles_menu_separator", x: 120, y: 0 },
                { tag: "page", name: "title_row", x: 10, y: 10 }]
    }
    function test_clicks_off_the_rows_reach_the_catcher(data) {
        const { shell, view } = shown({ profile_rows: ["default"] })
        open_menu(view)
        probe.click(item(shell, data.name), data.x, data.y)
        compare(view.profiles_menu_open, false)
        // While it fades the menu is still drawn, and the catcher lets clicks through.
        verify(item(shell, "profiles_menu_wrapper").visible)
        verify(!item(shell, "profiles_menu_catcher").enabled)
        tryCompare(item(shell, "profiles_menu_wrapper"), "visible", false)
        compare(shell.calls, [])
    }

    // ---- Map on login ----

    function test_the_login_switch_follows_the_stored_flag_data() {
        return [
            { tag: "stored", from: false, stored: true, shown: true,
              raised: "auto_map_on_login_toggled(true)" },
            { tag: "Space, stored", how: "Space", from: false, stored: true, shown: true,
              raised: "auto_map_on_login_toggled(true)" },
            { tag: "Return, store fails", how: "Return", from: false, stored: false,
              shown: false, raised: "auto_map_on_login_toggled(true)" },
            { tag: "accessible toggle, store fails", how: "Toggle", from: true, stored: false,
              shown: true, raised: "auto_map_on_login_toggled(false)" },
            { tag: "accessible toggle, stored", how: "Toggle", from: true, stored: true,
              shown: false, raised: "auto_map_on_login_toggled(false)" },
            { tag: "store fails", from: false, stored: false, shown: false,
              raised: "auto_map_on_login_toggled(true)" },
            { tag: "off, stored", from: true, stored: true, shown: false,
              raised: "auto_map_on_login_toggled(false)" },
            { tag: "off, store fails", from: true, stored: false, shown: true,
              raised: "auto_map_on_login_toggled(false)" },
        ]
    }
    function test_the_login_switch_follows_the_stored_flag(data) {
        const { shell, view } = shown({ profile_rows: ["default"],
                                        map_on_login_enabled: data.from })
        if (data.stored)
            shell.reply("auto_map_on_login_toggled", "map_on_login_enabled", !data.from)
        open_menu(view)
        const login = item(shell, "login_switch")
        compare(login.checked, data.from)
        if (data.how === "Space" || data.how === "Return") {
            login.forceActiveFocus()
            probe.press(shell.window, data.how === "Space" ? Qt.Key_Space : Qt.Key_Return,
                        Qt.NoModifier, data.how === "Space" ? " " : "\r")
            if (data.how === "Space")
                probe.release(shell.window, Qt.Key_Space, Qt.NoModifier, " ")
        } else if (data.how) {
            verify(probe.do_action(login, data.how))
        } else {
            probe.click(login)
        }
        compare(shell.calls, [data.raised])
        compare(login.checked, data.shown)
        compare(probe.state(login, "checked"), data.shown)
        compare(view.profiles_menu_open, true, "the menu stays open")
        // A later change from the shell still shows.
        verify(shell.set("map_on_login_enabled", !data.shown))
        compare(login.checked, !data.shown)
    }

    // Dragging the handle asks for the side it is let go on; let go where it started, it asks
    // for nothing. Either way the handle ends on the side of the stored flag.
    function test_a_dragged_login_switch_asks_for_the_side_it_ends_on_data() {
        return [
            { tag: "off to on, stored", from: false, to: 1, stored: true,
              raised: ["auto_map_on_login_toggled(true)"], shown: true },
            { tag: "off to on, store fails", from: false, to: 1, stored: false,
              raised: ["auto_map_on_login_toggled(true)"], shown: false },
            { tag: "on, to the middle and back", from: true, via: 0.4, to: 0.9, stored: true,
              raised: [], shown: true },
            { tag: "on to off, stored", from: true, to: 0, stored: true,
              raised: ["auto_map_on_login_toggled(false)"], shown: false },
        ]
    }
    function test_a_dragged_login_switch_asks_for_the_side_it_ends_on(data) {
        const { shell, view } = shown({ profile_rows: ["default"],
                                        map_on_login_enabled: data.from })
        if (data.stored)
            shell.reply("auto_map_on_login_toggled", "map_on_login_enabled", !data.from)
        open_menu(view)
        const login = item(shell, "login_switch")
        const track = login.indicator
        const y = track.y + track.height / 2
        const x_at = (position) => track.x + position * track.width
        const start = x_at(data.from ? 0.9 : 0.1)
        mousePress(login, start, y)
        let here = start
        for (const stop of [data.via, data.to].filter((position) => position !== undefined)) {
            const from_here = here
            for (let step = 1; step <= 8; ++step)
                mouseMove(login, from_here + (x_at(stop) - from_here) * step / 8, y)
            here = x_at(stop)
        }
        mouseRelease(login, here, y)
        compare(shell.calls, data.raised)
        compare(login.checked, data.shown)
        compare(login.position, data.shown ? 1 : 0, "the handle rests on the shown side")
    }

    // ---- What assistive technology finds ----

    function test_accessible_roles_and_labels() {
        const { shell, view } = shown({ profile_rows: ["default", "work"],
                                        current_profile_name: "default", max_profiles: 3,
                                        map_on_login_enabled: true })
        open_menu(view)
        const buttons = [
            [control(shell, 1, "profile_row_switch"), "Switch to profile work"],
            [control(shell, 1, "profile_row_rename"), "Rename profile work"],
            [control(shell, 1, "profile_row_delete"), "Delete profile work"],
            [item(shell, "new_profile_row").touch, "New profile"],
            [item(shell, "profile_folder_row").touch, "Open profile folder"],
        ]
        for (const [button, label] of buttons) {
            compare([probe.role(button), probe.text(button, "name")], ["Button", label])
            compare(probe.actions(button), ["Press"], label)
        }
        for (const [name, label] of [["profiles_menu_title", "Configuration profiles"],
                                     ["profiles_menu_current", "Current · default"]])
            compare([probe.role(item(shell, name)), probe.text(item(shell, name), "name")],
                    ["StaticText", label])
        const login = item(shell, "login_switch")
        compare([probe.role(login), probe.text(login, "name")], ["CheckBox", "Map on login"])
        verify(probe.state(login, "checkable") && probe.state(login, "checked"))
        compare(probe.actions(login), ["Toggle"], "one action, listed once")
        const selector = item(shell, "profile_selector_touch")
        compare([probe.role(selector), probe.actions(selector)], ["Button", ["Press"]])

        view.profile_action_mode = 1
        const editor = item(shell, "profile_name_editor")
        compare([probe.role(editor), probe.text(editor, "name"),
                 probe.text(editor, "description"), probe.text(editor, "value")],
                ["EditableText", "New profile name", "Profile name", ""])
        // A set-value is an edit: stored, and the error cleared.
        view.profile_name_error = "Enter a profile name"
        probe.set_value(editor, "lab")
        compare([view.profile_name_input, view.profile_name_error], ["lab", ""])
        view.profile_action_mode = 2
        compare([probe.text(editor, "name"), editor.text], ["Renamed profile name", "lab"])
        const long_error = "Couldn’t rename: " + "a very long reason ".repeat(6)
        view.profile_name_error = long_error
        const notice = item(shell, "profile_name_notice")
        compare([probe.role(notice), probe.text(notice, "name")], ["StaticText", long_error])
        tryCompare(notice, "truncated", true)
    }
}
