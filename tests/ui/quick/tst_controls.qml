import QtQuick
import QtTest
import QuickAccess
import ZavoTest

UiTestCase {
    id: test
    name: "Controls"
    visible: true  // items take pointer input only inside a visible parent
    width: 400
    height: 600

    InputProbe {
        id: probe
    }

    function init() {
        failOnWarning(/.?/)
        // No case starts under a pointer that an earlier case left hovering.
        probe.leave(test.Window.window)
    }

    readonly property string icon_24x24: "data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><rect width='24' height='24'/></svg>"
    readonly property string icon_24x0: "data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='24' height='0'/>"

    function child_named(item, name) {
        if (!item)
            return null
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
    function glyphs_in(item) {
        let found = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.kind !== undefined && child.scale_factor !== undefined)
                found.push(child)
            found = found.concat(glyphs_in(child))
        }
        return found
    }

    // ---- Key activation of the focusable buttons ----

    // A button inside a parent that records what reaches it.
    Component {
        id: key_host
        FocusScope {
            id: host
            property var reached: []
            property int activations: 0
            property alias loader: loader
            width: 200
            height: 100
            Keys.onPressed: (event) => reached.push("press " + event.key)
            Keys.onReleased: (event) => reached.push("release " + event.key)
            Loader {
                id: loader
                focus: true
            }
            Connections {
                target: loader.item
                function onClicked() { host.activations += 1 }
            }
        }
    }
    Component {
        id: page_button
        PageButton { width: 120; height: 48; text: "Save"; focus: true }
    }
    Component {
        id: icon_button
        IconButton { width: 48; height: 48; icon: 1; label: "Restart"; focus: true }
    }

    function focused_button(kind) {
        const host = createTemporaryObject(key_host, test)
        host.loader.sourceComponent = kind === "PageButton" ? page_button : icon_button
        const button = host.loader.item
        probe.click(button)
        host.activations = 0
        verify(button.focused, kind + " focused by a click")
        return host
    }

    function test_activation_keys_data() {
        const rows = [
            { tag: "Return", keys: [[Qt.Key_Return, 0, "\r", false]], activations: 1 },
            { tag: "Enter", keys: [[Qt.Key_Enter, 0, "\r", false]], activations: 1 },
            { tag: "Space", keys: [[Qt.Key_Space, 0, " ", false]], activations: 1 },
            { tag: "Shift+Space", keys: [[Qt.Key_Space, Qt.ShiftModifier, " ", false]],
              activations: 1 },
            { tag: "Return and three repeats",
              keys: [[Qt.Key_Return, 0, "\r", false], [Qt.Key_Return, 0, "\r", true],
                     [Qt.Key_Return, 0, "\r", true], [Qt.Key_Return, 0, "\r", true]],
              activations: 4 },
        ]
        const data = []
        for (const kind of ["PageButton", "IconButton"]) {
            for (const row of rows)
                data.push(Object.assign({}, row, { tag: kind + " " + row.tag, kind: kind }))
        }
        return data
    }
    function test_activation_keys(data) {
        const host = focused_button(data.kind)
        for (const key of data.keys)
            verify(probe.press(test.Window.window, key[0], key[1], key[2], key[3]), "accepted")
        compare(host.activations, data.activations)
        compare(host.reached, [])
    }

    function test_other_keys_pass_on_data() {
        const data = []
        for (const kind of ["PageButton", "IconButton"]) {
            data.push({ tag: kind + " a", kind: kind, key: Qt.Key_A, text: "a" })
            data.push({ tag: kind + " Escape", kind: kind, key: Qt.Key_Escape, text: "\u001b" })
            data.push({ tag: kind + " Left", kind: kind, key: Qt.Key_Left, text: "" })
            data.push({ tag: kind + " Down", kind: kind, key: Qt.Key_Down, text: "" })
            data.push({ tag: kind + " space and more", kind: kind, key: Qt.Key_Space,
                        text: " x" })
        }
        return data
    }
    function test_other_keys_pass_on(data) {
        const host = focused_button(data.kind)
        probe.press(test.Window.window, data.key, 0, data.text)
        compare(host.activations, 0)
        compare(host.reached, ["press " + data.key])
    }

    function test_releases_do_nothing_data() {
        return [{ tag: "PageButton", kind: "PageButton" }, { tag: "IconButton", kind: "IconButton" }]
    }
    function test_releases_do_nothing(data) {
        const host = focused_button(data.kind)
        verify(!probe.release(test.Window.window, Qt.Key_Return, 0, "\r"))
        verify(!probe.release(test.Window.window, Qt.Key_Space, 0, " "))
        compare(host.activations, 0)
        compare(host.reached, ["release " + Qt.Key_Return, "release " + Qt.Key_Space])
    }

    // A disabled button between two focusable neighbours.
    Component {
        id: tab_row
        Row {
            property alias before: before
            property alias after: after
            property alias loader: loader
            property int activations: 0
            FocusScope { id: before; width: 40; height: 40; activeFocusOnTab: true }
            Loader { id: loader }
            FocusScope { id: after; width: 40; height: 40; activeFocusOnTab: true }
            Connections {
                target: loader.item
                function onClicked() { activations += 1 }
            }
        }
    }
    function test_a_disabled_button_is_inert_data() {
        return [{ tag: "PageButton", control: page_button },
                { tag: "IconButton", control: icon_button },
                { tag: "ActionButton", control: action_button }]
    }
    function test_a_disabled_button_is_inert(data) {
        const row = createTemporaryObject(tab_row, test)
        row.loader.sourceComponent = data.control
        const button = row.loader.item
        button.enabled = false
        probe.click(button)
        row.before.forceActiveFocus()
        probe.press(test.Window.window, Qt.Key_Return, 0, "\r")
        button.activate()
        const accessible = data.tag === "IconButton" ? button.children[0] : button
        probe.do_press(accessible)
        compare(row.activations, 0)
        keyClick(Qt.Key_Tab)
        verify(row.after.activeFocus, "Tab skips the disabled button")
        if (data.tag === "IconButton")
            compare(button.opacity, 0.38)
        else
            compare(data.tag === "PageButton" ? button.content_opacity
                                              : button.children[1].content_opacity, 0.38)
    }

    function test_the_accessibility_press_activates_without_moving_focus_data() {
        return test_a_disabled_button_is_inert_data()
    }
    function test_the_accessibility_press_activates_without_moving_focus(data) {
        const row = createTemporaryObject(tab_row, test)
        row.loader.sourceComponent = data.control
        const button = row.loader.item
        row.before.forceActiveFocus()
        const accessible = data.tag === "IconButton" ? button.children[0] : button
        compare(probe.role(accessible), "Button")
        verify(probe.do_press(accessible))
        compare(row.activations, 1)
        verify(row.before.activeFocus, "focus stays where it was")
    }

    // What assistive technology reads of each button: disabled and focus as they are.
    function test_buttons_report_their_true_state_data() {
        return test_a_disabled_button_is_inert_data()
    }
    function test_buttons_report_their_true_state(data) {
        const row = createTemporaryObject(tab_row, test)
        row.loader.sourceComponent = data.control
        const button = row.loader.item
        const accessible = data.tag === "IconButton" ? button.children[0] : button
        verify(!probe.state(accessible, "disabled"))
        verify(probe.state(accessible, "focusable"))
        verify(!probe.state(accessible, "focused"))
        compare(probe.actions(accessible), ["Press"])
        probe.click(button)
        verify(probe.state(accessible, "focused"), "focused after a click")
        button.enabled = false
        verify(probe.state(accessible, "disabled"))
        verify(!probe.state(accessible, "focusable"))
        compare(probe.text(accessible, "name"), button.label)
    }

    // ---- Page button parts ----

    Component {
        id: parts_button
        PageButton { width: 160; height: 40 }
    }
    function test_page_button_parts_data() {
        return [
            { tag: "icon 24 × 0, text one space", icon: icon_24x0, text: " ",
              has_icon: false, has_label: true },
            { tag: "no icon, no text", icon: "", text: "", has_icon: false, has_label: false },
            { tag: "icon alone", icon: icon_24x24, text: "", has_icon: true, has_label: false },
            { tag: "icon and text", icon: icon_24x24, text: "Save", has_icon: true,
              has_label: true },
        ]
    }
    function test_page_button_parts(data) {
        const button = createTemporaryObject(parts_button, test,
                                             { icon: data.icon, text: data.text })
        const icon = child_named(button, "page_button_icon")
        const label = child_named(button, "page_button_label")
        tryCompare(icon, "status", data.has_icon ? Loader.Ready : Loader.Null)
        compare(label.status, data.has_label ? Loader.Ready : Loader.Null)
        for (const part of [icon, label].filter(p => p.item)) {
            tryCompare(part, "y", 5)
            compare(part.height, 30)
        }
        if (data.has_icon && data.has_label) {
            compare(icon.width, 24)
            verify(icon.x + icon.width <= label.x, "icon first, label second")
        }
    }

    function test_the_label_colour_follows_the_foreground_over_time() {
        const button = createTemporaryObject(parts_button, test,
                                             { text: "Save", foreground: "#000000" })
        const label = child_named(button, "page_button_label").item.children[0]
        compare(label.color, Qt.color("#000000"))
        button.foreground = "#ffffff"
        verify(label.color !== Qt.color("#ffffff"), "not at once")
        tryCompare(label, "color", Qt.color("#ffffff"), 1000)
        compare(label.textFormat, Text.PlainText)
    }

    function test_a_tinted_icon_takes_the_foreground_data() {
        return [{ tag: "tinted", tint: true, colour: "#ff0000" },
                { tag: "own colours", tint: false, colour: "#000000" }]
    }
    function test_a_tinted_icon_takes_the_foreground(data) {
        const button = createTemporaryObject(parts_button, test,
                                             { icon: icon_24x24, tint_icon: data.tint,
                                               foreground: "#00ff00", body_colour: "#ffffff",
                                               layer_colour: "transparent" })
        const icon = child_named(button, "page_button_icon")
        tryCompare(icon, "status", Loader.Ready)
        tryCompare(icon.item.children[0], "status", Image.Ready)
        button.foreground = "#ff0000"
        // The recoloured image reaches the screen with the next frames.
        const drawn = () => String(grabImage(button).pixel(icon.x + 12, icon.y + 15))
        tryVerify(() => drawn() === String(Qt.color(data.colour)), 2000, "icon colour " + drawn())
    }

    // ---- Icon slots and glyphs ----

    Component {
        id: slot_host
        Item {
            property alias slot: slot
            width: 48
            height: 48
            IconSlot {
                id: slot
                under: Rectangle { objectName: "under_content"; anchors.fill: parent }
                over: Rectangle { objectName: "over_content"; anchors.fill: parent }
            }
        }
    }
    function test_an_icon_slot_shows_the_glyph_its_number_names_data() {
        return [
            { tag: "0", icon: 0, kind: "add", rect: [14, 14, 20, 20] },
            { tag: "1", icon: 1, kind: "refresh", rect: [13, 13, 22, 22] },
            { tag: "2", icon: 2, kind: "tune", rect: [13, 13, 22, 22] },
            { tag: "3", icon: 3, kind: "edit", rect: [13, 13, 22, 22] },
            { tag: "4", icon: 4, kind: "more", rect: [13, 13, 22, 22] },
            { tag: "5", icon: 5, kind: "grid", rect: [13, 13, 22, 22] },
            { tag: "6", icon: 6, kind: null },
            { tag: "-1", icon: -1, kind: null },
        ]
    }
    function test_an_icon_slot_shows_the_glyph_its_number_names(data) {
        const host = createTemporaryObject(slot_host, test)
        host.slot.icon = data.icon
        const glyphs = glyphs_in(host.slot)
        compare(glyphs.map(g => g.kind), data.kind ? [data.kind] : [])
        verify(child_named(host.slot, "under_content") !== null, "the layer under the glyph")
        verify(child_named(host.slot, "over_content") !== null, "the layer over the glyph")
        compare(host.slot.children[0].objectName, "icon_slot_under")
        compare(host.slot.children[host.slot.children.length - 1].objectName, "icon_slot_over")
        if (data.kind) {
            const site = glyphs[0].parent
            compare([site.x, site.y, site.width, site.height], data.rect)
        }
    }

    function test_icon_buttons_place_their_glyphs_by_host_size_data() {
        return [
            { tag: "40 add", size: 40, icon: 0, rect: [10, 10, 20, 20] },
            { tag: "40 edit", size: 40, icon: 3, rect: [9, 9, 22, 22] },
            { tag: "24 add", size: 24, icon: 0, rect: [2, 2, 20, 20] },
            { tag: "24 edit", size: 24, icon: 3, rect: [1, 1, 22, 22] },
        ]
    }
    function test_icon_buttons_place_their_glyphs_by_host_size(data) {
        const button = createTemporaryObject(icon_button, test,
                                             { width: data.size, height: data.size,
                                               icon: data.icon })
        const site = glyphs_in(button)[0].parent
        compare([site.x, site.y, site.width, site.height], data.rect)
    }

    Component {
        id: glyph
        PathGlyph {}
    }
    Component {
        id: glyph_sheet
        Rectangle {
            property alias glyph: drawn
            width: 96
            height: 96
            color: "#ffffff"
            PathGlyph { id: drawn; anchors.fill: parent; kind: "add"; fill: "#000000" }
        }
    }
    // Points of each outline (in the 24-unit box) that must be filled and that must stay empty.
    function test_each_glyph_fills_its_outline_data() {
        return [
            { tag: "add", filled: [[12, 12], [6, 12], [12, 6]], empty: [[6, 6], [18, 18]] },
            { tag: "refresh", filled: [[12, 5], [5, 12], [19, 9]],
              empty: [[12, 12], [19, 12.5]] },
            { tag: "tune", filled: [[4, 6], [16, 4], [8, 10], [12, 20]],
              empty: [[14, 6], [10, 12], [10, 18]] },
            { tag: "edit", filled: [[4, 20], [19.5, 5.5]], empty: [[16.47, 7.53], [6, 6]] },
            { tag: "more", filled: [[6, 12], [12, 12], [18, 12]], empty: [[9, 12], [15, 12]] },
            { tag: "grid", filled: [[4, 12], [12, 4], [12, 9], [8, 14], [16, 18]],
              empty: [[6, 6], [10, 14], [18, 12], [12, 16]] },
            { tag: "check", filled: [[9, 17.5], [18, 9]], empty: [[12, 12], [5, 6]] },
            { tag: "folder", filled: [[12, 12], [6, 5]], empty: [[15, 5], [12, 21]] },
        ]
    }
    function test_each_glyph_fills_its_outline(data) {
        const sheet = createTemporaryObject(glyph_sheet, test)
        sheet.glyph.kind = data.tag
        waitForRendering(sheet)
        const picture = grabImage(sheet)
        const dark = (point) => picture.red(Math.round(point[0] * 4), Math.round(point[1] * 4)) < 128
        for (const point of data.filled)
            verify(dark(point), "filled at " + point)
        for (const point of data.empty)
            verify(!dark(point), "empty at " + point)
    }
    function test_a_glyph_fits_one_scale_and_follows_the_scheme() {
        const wide = createTemporaryObject(glyph, test, { kind: "grid", width: 48, height: 24 })
        compare(wide.scale_factor, 1)
        compare(wide.children[0].x, 12)
        compare(wide.children[0].y, 0)
        compare(wide.fill, Qt.color("#1C1B1F"))
        const check = createTemporaryObject(glyph, test, { kind: "check" })
        compare([check.implicitWidth, check.implicitHeight], [20, 20])
        compare(check.fill, Qt.color("#21005D"))
        verify(wide.Accessible.ignored, "a glyph is not accessible")
    }

    // The scheme comes from the shell's desktop; the controls recolour in place.
    Component {
        id: scheme_sheet
        Item {
            property alias glyph: glyph_item
            property alias check: check_item
            property alias remove: remove_item
            property alias box: box_item
            property alias action: action_item
            PathGlyph { id: glyph_item; kind: "edit" }
            PathGlyph { id: check_item; kind: "check" }
            DialogActionButton { id: remove_item; destructive: true }
            DropDownBox { id: box_item; model: ["a"] }
            ActionButton { id: action_item; tonal: true }
        }
    }
    function test_controls_follow_the_colour_scheme_data() {
        return [
            { tag: "unknown", scheme: 0, glyph: "#1C1B1F", check: "#21005D", remove: "#FFDAD6",
              field: "#F8F3F9", border: "#79747E", tonal: "#E8DEF8" },
            { tag: "light", scheme: 1, glyph: "#1C1B1F", check: "#21005D", remove: "#FFDAD6",
              field: "#F8F3F9", border: "#79747E", tonal: "#E8DEF8" },
            { tag: "dark", scheme: 2, glyph: "#E6E1E5", check: "#EADDFF", remove: "#93000A",
              field: "#2A282D", border: "#938F99", tonal: "#4A4458" },
        ]
    }
    function test_controls_follow_the_colour_scheme(data) {
        const shell = make_shell()
        const sheet = createTemporaryObject(scheme_sheet, test)
        const glyph_before = sheet.glyph
        shell.set_scheme(data.scheme)
        compare(sheet.glyph, glyph_before, "the same instance")
        compare(sheet.glyph.fill, Qt.color(data.glyph))
        compare(sheet.check.fill, Qt.color(data.check))
        compare(sheet.remove.children[0].color, Qt.color(data.remove))
        const frame = sheet.box.children[0]
        tryCompare(frame, "color", Qt.color(data.field), 1000)
        compare(frame.border.color, Qt.color(data.border))
        compare(child_named(sheet.action, "action_button_fill").color, Qt.color(data.tonal))
    }

    // ---- Drop-down box ----

    Component {
        id: drop_down_page
        FocusScope {
            id: page
            property alias box: box
            property var selections: []
            property int escapes: 0
            // The use's own value, shown by the box and written on a pick.
            property int value: 2
            property var entries: ["a", "b", "c", "d", "e", "f"]
            width: 300
            height: 500
            focus: true
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Escape) {
                    page.escapes += 1
                    event.accepted = true
                }
            }
            DropDownBox {
                id: box
                width: 200
                model: page.entries
                label: "Screen ratio"
                current_index: page.value
                onSelected: (index) => {
                    page.value = index
                    page.selections.push(page.value)
                }
            }
        }
    }
    function value_text(box) {
        return child_named(box, "drop_down_value").text
    }
    function popup_of(box) {
        for (let i = 0; i < box.data.length; ++i) {
            if (box.data[i].objectName === "drop_down_popup")
                return box.data[i]
        }
        return null
    }

    function test_a_drop_down_shows_its_current_entry_or_nothing_data() {
        return [
            { tag: "index 2", index: 2, shown: "c" },
            { tag: "index 6 of 6", index: 6, shown: "" },
            { tag: "index -1", index: -1, shown: "" },
        ]
    }
    function test_a_drop_down_shows_its_current_entry_or_nothing(data) {
        const page = createTemporaryObject(drop_down_page, test)
        page.value = data.index
        compare(page.box.current_value, data.shown)
        compare(value_text(page.box), data.shown)
    }

    function test_the_popup_shows_at_most_five_rows_data() {
        return [
            { tag: "2 entries", count: 2, height: 96, scrolls: false },
            { tag: "5 entries", count: 5, height: 240, scrolls: false },
            { tag: "9 entries", count: 9, height: 240, scrolls: true },
        ]
    }
    function test_the_popup_shows_at_most_five_rows(data) {
        const page = createTemporaryObject(drop_down_page, test)
        page.entries = Array.from({ length: data.count }, (_, i) => "entry " + i)
        probe.click(page.box)
        const popup = popup_of(page.box)
        tryCompare(popup, "opened", true)
        const list = popup.contentItem
        compare(list.height, data.height)
        // The rows sit inside the list's border.
        compare(popup.height, data.height + 2 * popup.padding)
        verify(popup.padding >= popup.background.border.width)
        compare(list.contentHeight, data.count * 48)
        compare(list.contentHeight > list.height, data.scrolls)
    }

    function test_keys_pick_within_the_ends_data() {
        return [
            { tag: "Down", start: 2, key: Qt.Key_Down, index: 3 },
            { tag: "Up", start: 2, key: Qt.Key_Up, index: 1 },
            { tag: "Down on the last row", start: 5, key: Qt.Key_Down, index: 5 },
            { tag: "Up on the first row", start: 0, key: Qt.Key_Up, index: 0 },
            { tag: "Down with nothing chosen", start: -1, key: Qt.Key_Down, index: 0 },
        ]
    }
    function test_keys_pick_within_the_ends(data) {
        const page = createTemporaryObject(drop_down_page, test)
        page.value = data.start
        probe.click(page.box)
        popup_of(page.box).close()
        tryVerify(() => page.box.focused)
        page.selections = []
        keyClick(data.key)
        compare(page.value, data.index)
        // The value was written before `selected` ran, and `selected` ran once.
        compare(page.selections, [data.index])
    }

    function test_a_pick_in_the_list_writes_the_value_then_selects_once() {
        const page = createTemporaryObject(drop_down_page, test)
        page.box.forceActiveFocus()
        keyClick(Qt.Key_Return)
        const popup = popup_of(page.box)
        tryCompare(popup, "opened", true)
        const list = popup.contentItem
        compare(list.currentIndex, 2)
        probe.click(list.itemAtIndex(4))
        tryCompare(popup, "visible", false)
        compare(page.value, 4)
        compare(page.selections, [4])
        page.value = 1  // the use's value still reaches the box
        compare(page.box.current_value, "b")
    }

    function test_escape_in_the_open_list_closes_only_the_list() {
        const page = createTemporaryObject(drop_down_page, test)
        probe.click(page.box)
        const popup = popup_of(page.box)
        tryCompare(popup, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(popup, "visible", false)
        compare(page.escapes, 0)
        compare(page.value, 2)
        compare(page.selections, [])
        verify(page.box.focused, "focus back on the field")
        keyClick(Qt.Key_Escape)
        compare(page.escapes, 1)
    }

    function test_outside_texts_stay_literal_data() {
        return [
            { tag: "image", text: "<img src='x.png'>" },
            { tag: "bold", text: "<b>x</b>" },
            { tag: "bell", text: "\u0007" },
        ]
    }
    function test_outside_texts_stay_literal(data) {
        const page = createTemporaryObject(drop_down_page, test)
        page.entries = [data.text, "plain"]
        page.value = 0
        compare(value_text(page.box), data.text)
        probe.click(page.box)
        const popup = popup_of(page.box)
        tryCompare(popup, "opened", true)
        const row = popup.contentItem.itemAtIndex(0)
        compare(row.text, "")
        compare(row.contentItem.text, data.text)
        compare(row.contentItem.textFormat, Text.PlainText)
    }

    // WCAG contrast of two colours.
    function contrast(a, b) {
        const lum = (c) => {
            const f = (v) => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b)
        }
        const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x)
        return (hi + 0.05) / (lo + 0.05)
    }
    function near(a, b, tolerance) {
        return Math.abs(a.r - b.r) * 255 <= tolerance && Math.abs(a.g - b.g) * 255 <= tolerance
            && Math.abs(a.b - b.b) * 255 <= tolerance
    }

    Component {
        id: menu_field
        Rectangle {
            property alias edit: edit
            width: 300
            height: 300
            color: Colours.page
            LineEdit { id: edit; width: 200; value: "27.5" }
        }
    }
    // The current entry of an open list or menu, as drawn: its background beside the text, and
    // the text colour, read readable in both schemes and inside the popup's border.
    function test_the_current_entry_of_an_open_list_or_menu_is_readable_data() {
        const data = []
        for (const scheme of [{ name: "dark", value: 2 }, { name: "light", value: 1 }]) {
            data.push({ tag: "drop-down row " + scheme.name, scheme: scheme.value, menu: false })
            data.push({ tag: "menu entry " + scheme.name, scheme: scheme.value, menu: true })
        }
        return data
    }
    function test_the_current_entry_of_an_open_list_or_menu_is_readable(data) {
        const shell = make_shell()
        shell.set_scheme(data.scheme)
        let popup, entry
        if (data.menu) {
            const host = createTemporaryObject(menu_field, test)
            host.edit.forceActiveFocus()
            host.edit.selectAll()
            keyClick(Qt.Key_Menu)
            popup = child_named_in_data(host.edit, "line_edit_menu")
            tryCompare(popup, "opened", true)
            keyClick(Qt.Key_Down)
            tryVerify(() => popup.currentIndex >= 0)
            entry = popup.itemAt(popup.currentIndex)
        } else {
            const page = createTemporaryObject(drop_down_page, test)
            probe.click(page.box)
            popup = popup_of(page.box)
            tryCompare(popup, "opened", true)
            entry = popup.contentItem.itemAtIndex(2)
        }
        verify(entry.highlighted, "the entry is current")
        const layer = child_named(entry.background, data.menu ? "line_edit_menu_layer"
                                                              : "drop_down_row_layer")
        tryCompare(layer, "opacity", 0.12, 1000)
        const picture = grabImage(popup.background.parent)
        const at = entry.mapToItem(popup.background.parent, entry.width - 6, entry.height / 2)
        const background = Qt.color(String(picture.pixel(at.x, at.y)))
        const text = entry.contentItem.color
        verify(contrast(background, text) >= 4.5,
               "contrast " + contrast(background, text).toFixed(2) + " of " + background)
        // Nothing of the entry lies over the border.
        const border = popup.background.border.width
        const origin = entry.mapToItem(popup.background, 0, 0)
        verify(origin.x >= border && origin.x + entry.width <= popup.background.width - border,
               "inside the border across")
        if (!data.menu)
            verify(near(Qt.color(String(picture.pixel(popup.width / 2, 0))), Colours.outline, 8),
                   "the top border shows")
    }
    function child_named_in_data(item, name) {
        for (let i = 0; i < item.data.length; ++i) {
            if (item.data[i].objectName === name)
                return item.data[i]
        }
        return null
    }

    function test_each_row_is_named_by_its_option_and_holds_the_focus_while_current() {
        const page = createTemporaryObject(drop_down_page, test)
        page.box.forceActiveFocus()
        keyClick(Qt.Key_Return)
        const popup = popup_of(page.box)
        tryCompare(popup, "opened", true)
        const list = popup.contentItem
        for (let i = 0; i < page.entries.length; ++i) {
            const row = list.itemAtIndex(i)
            compare(probe.role(row), "ListItem")
            compare(probe.text(row, "name"), page.entries[i])
        }
        for (const [key, expected] of [[Qt.Key_Down, 3], [Qt.Key_Down, 4], [Qt.Key_Up, 3]]) {
            keyClick(key)
            const row = list.itemAtIndex(expected)
            verify(row.activeFocus, "row " + expected + " has the focus")
            verify(probe.state(row, "focused"))
            compare(probe.text(row, "name"), page.entries[expected])
        }
    }

    function test_a_drop_down_answers_assistive_technology_with_its_true_state() {
        const page = createTemporaryObject(drop_down_page, test)
        const frame = page.box.children[0]
        compare(probe.role(frame), "ComboBox")
        compare(probe.text(frame, "value"), "c")
        compare(probe.text(frame, "description"), "")
        verify(probe.state(frame, "expandable"))
        verify(!probe.state(frame, "expanded"))
        compare(probe.actions(frame), ["ShowMenu"])
        verify(probe.do_action(frame, "ShowMenu"))
        const popup = popup_of(page.box)
        tryCompare(popup, "opened", true)
        verify(probe.state(frame, "expanded"))
        popup.close()
        tryCompare(popup, "visible", false)
        verify(!probe.state(frame, "expanded"))
        verify(probe.state(frame, "focused"), "focus back on the field")
        page.value = 9
        compare(probe.text(frame, "value"), "")
        page.box.enabled = false
        verify(probe.state(frame, "disabled"))
        verify(!probe.state(frame, "focusable"))
        probe.do_action(frame, "ShowMenu")
        compare(popup.visible, false, "a disabled box does not open")
    }

    function test_an_empty_or_disabled_drop_down_does_not_open_data() {
        return [{ tag: "empty", entries: [], enabled: true, opacity: 1 },
                { tag: "disabled", entries: ["a"], enabled: false, opacity: 0.38 }]
    }
    function test_an_empty_or_disabled_drop_down_does_not_open(data) {
        const page = createTemporaryObject(drop_down_page, test)
        page.entries = data.entries
        page.box.enabled = data.enabled
        probe.click(page.box)
        page.box.open()
        compare(popup_of(page.box).visible, false)
        compare(page.box.opacity, data.opacity)
    }

    function test_the_field_border_marks_focus_and_the_open_list() {
        const page = createTemporaryObject(drop_down_page, test)
        const frame = page.box.children[0]
        compare([frame.border.width, frame.border.color], [1, Qt.color("#79747E")])
        page.box.forceActiveFocus()
        keyClick(Qt.Key_Tab)  // nothing else takes focus: it stays or leaves, then Tab back
        page.box.children[0].children[2].forceActiveFocus(Qt.TabFocusReason)
        compare([frame.border.width, frame.border.color], [2, Qt.color("#343236")])
        compare(probe.role(frame), "ComboBox")
        compare(probe.text(frame, "name"), "Screen ratio")
    }

    // ---- Action and dialog buttons ----

    Component {
        id: action_button
        ActionButton { width: 200; text: "Start mapping"; focus: true }
    }
    function test_an_action_button_draws_its_state_data() {
        return [
            { tag: "filled", tonal: false, enabled: true, fill: "#6750A4", elevation: 1,
              content: 1, state: 0 },
            { tag: "tonal", tonal: true, enabled: true, fill: "#E8DEF8", elevation: 1,
              content: 1, state: 0 },
            { tag: "disabled", tonal: false, enabled: false, fill: "#1C1B1F", elevation: 0.12,
              content: 0.38, state: 1 },
        ]
    }
    function test_an_action_button_draws_its_state(data) {
        const button = createTemporaryObject(action_button, test,
                                             { tonal: data.tonal, enabled: data.enabled })
        compare(child_named(button, "action_button_fill").color, Qt.color(data.fill))
        compare(child_named(button, "action_button_elevation").opacity, data.elevation)
        compare(button.children[1].content_opacity, data.content)
        compare(button.state_value, data.state)
        compare(button.height, 48)
    }

    Component {
        id: action_on_page
        Rectangle {
            property alias button: button
            width: 240
            height: 80
            color: Colours.page
            ActionButton { id: button; x: 20; y: 16; width: 200; text: ""; enabled: false }
        }
    }
    // The disabled button's shadow and fill fade as one: the fill shows the on-surface colour
    // at 0.12 over the page, with no shadow under it.
    function test_a_disabled_action_button_fades_as_one_layer_data() {
        return [{ tag: "light", scheme: 1 }, { tag: "dark", scheme: 2 }]
    }
    function test_a_disabled_action_button_fades_as_one_layer(data) {
        const shell = make_shell()
        shell.set_scheme(data.scheme)
        const host = createTemporaryObject(action_on_page, test)
        const picture = grabImage(host)
        const drawn = Qt.color(String(picture.pixel(120, 40)))
        const page = Colours.page, ink = Colours.on_surface
        const due = Qt.rgba(page.r + 0.12 * (ink.r - page.r), page.g + 0.12 * (ink.g - page.g),
                            page.b + 0.12 * (ink.b - page.b), 1)
        verify(near(drawn, due, 2), "fill " + drawn + ", due " + due)
    }

    Component {
        id: dialog_button
        DialogActionButton { text: "Remove"; label: "Confirm removing mapping group" }
    }
    // A click presses it without taking the focus; focused (by Tab or the dialog), Return,
    // Enter or Space presses it, and another key goes on.
    function test_a_dialog_button_clicks_and_takes_return_or_space_when_focused() {
        const button = createTemporaryObject(dialog_button, test, { destructive: true })
        compare(button.width, 96)
        let clicks = 0
        button.clicked.connect(() => clicks += 1)
        probe.click(button)
        compare(clicks, 1)
        verify(!button.activeFocus)
        verify(button.activeFocusOnTab)
        button.forceActiveFocus()
        for (const key of [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space])
            keyClick(key)
        compare(clicks, 4)
        keyClick(Qt.Key_A)
        compare(clicks, 4)
        const touch = button.children[0].children[3]
        compare(probe.role(touch), "Button")
        compare(probe.text(touch, "name"), "Confirm removing mapping group")
        compare(probe.actions(touch), ["Press"])
        verify(probe.state(touch, "focusable"))
        verify(probe.state(touch, "focused"))
        verify(probe.do_press(touch))
        compare(clicks, 5, "the press does what a click does")
        compare(button.children[0].color, Qt.color("#FFDAD6"))
    }

    // ---- Line edit ----

    Component {
        id: line_edit
        LineEdit { width: 200; label: "Diagonal"; placeholderText: "Inches" }
    }
    function test_a_decimal_line_edit_takes_decimal_numbers_only() {
        const edit = createTemporaryObject(line_edit, test, { decimal: true })
        edit.forceActiveFocus()
        for (const key of "2x7.5,q")
            keyClick(key)
        compare(edit.text, "27.5")
        let edits = 0
        edit.edited.connect(() => edits += 1)
        keyClick(Qt.Key_Return)
        compare(edits, 0)
        compare(edit.text, "27.5")
    }

    function test_a_line_edit_answers_assistive_technology() {
        const edit = createTemporaryObject(line_edit, test)
        edit.text = "27"
        compare(probe.role(edit), "EditableText")
        compare(probe.text(edit, "name"), "Diagonal")
        compare(probe.text(edit, "value"), "27")
        compare(probe.text(edit, "description"), "Inches")
        verify(probe.state(edit, "focusable"))
        edit.readOnly = true
        verify(probe.state(edit, "readOnly"))
        edit.enabled = false
        verify(probe.state(edit, "disabled"))
        verify(!probe.state(edit, "focusable"))
    }

    function test_a_set_value_counts_as_one_edit_and_is_refused_while_disabled_data() {
        return [
            { tag: "enabled", enabled: true, read_only: false, text: "12.5", edits: 1 },
            { tag: "disabled", enabled: false, read_only: false, text: "27", edits: 0 },
            { tag: "read-only", enabled: true, read_only: true, text: "27", edits: 0 },
            { tag: "decimal, a number", decimal: true, set: "2.5", text: "2.5", edits: 1 },
            { tag: "decimal, letters", decimal: true, set: "abc", text: "27", edits: 0 },
            { tag: "decimal, a number and more", decimal: true, set: "2.5x", text: "27",
              edits: 0 },
            { tag: "decimal, emptied", decimal: true, set: "", text: "", edits: 1 },
        ].map(row => Object.assign({ enabled: true, read_only: false, decimal: false,
                                     set: "12.5" }, row))
    }
    function test_a_set_value_counts_as_one_edit_and_is_refused_while_disabled(data) {
        const edit = createTemporaryObject(line_edit, test, { value: "27", decimal: data.decimal })
        let edits = 0
        edit.edited.connect((value) => {
            edits += 1
            edit.value = value
        })
        edit.enabled = data.enabled
        edit.readOnly = data.read_only
        probe.set_value(edit, data.set)
        compare(edit.text, data.text)
        compare(probe.text(edit, "value"), data.text)
        compare(edits, data.edits)
    }

    function test_the_menu_opens_from_the_pointer_and_the_keyboard_data() {
        return [
            { tag: "right press", opens: true, at: [30, 10] },
            { tag: "Menu key", key: Qt.Key_Menu, opens: true, at: [0, 0] },
            { tag: "Shift+F10", key: Qt.Key_F10, modifiers: Qt.ShiftModifier, opens: true,
              at: [0, 0] },
            { tag: "F10 alone", key: Qt.Key_F10, opens: false },
        ]
    }
    function test_the_menu_opens_from_the_pointer_and_the_keyboard(data) {
        const host = createTemporaryObject(menu_field, test)
        const menu = child_named_in_data(host.edit, "line_edit_menu")
        if (data.key === undefined) {
            probe.mouse_button(host.edit, Qt.RightButton, true, data.at[0], data.at[1])
        } else {
            host.edit.forceActiveFocus()
            probe.press(test.Window.window, data.key, data.modifiers || 0, "")
        }
        if (!data.opens) {
            wait(50)
            compare(menu.visible, false)
            return
        }
        tryCompare(menu, "opened", true)
        compare([menu.x, menu.y], data.at)
        if (data.key === undefined)
            probe.mouse_button(host.edit, Qt.RightButton, false, data.at[0], data.at[1])
        compare(host.edit.text, "27.5", "opening chose no entry")
        const entries = []
        for (let i = 0; i < menu.count; ++i)
            entries.push(menu.itemAt(i).text)
        compare(entries, ["Cut", "Copy", "Paste", "Select All"])
        menu.close()
        tryVerify(() => host.edit.activeFocus, 1000, "the focus back in the field")
    }

    function test_the_host_value_and_typing_reach_the_text() {
        const edit = createTemporaryObject(line_edit, test, { value: "27" })
        const written = []
        edit.edited.connect((value) => written.push(value))
        compare(edit.text, "27")
        edit.value = "24"  // the host's write is no edit
        compare(edit.text, "24")
        edit.forceActiveFocus()
        edit.cursorPosition = 2
        keyClick("5")
        compare(written, ["245"])
        edit.enabled = false
        edit.value = "30"  // a disabled field still follows its host
        compare(edit.text, "30")
    }

    // ---- Each control shows its use's value, before and after a user's edit ----

    Component {
        id: owned_controls
        Item {
            id: owner
            property alias box: box_item
            property alias line: line_item
            property alias field: field_item
            property alias row: row_item
            property int index: 1
            property string diagonal: "27"
            property string width_text: "1920"
            property bool on: false
            width: 400
            height: 300
            DropDownBox {
                id: box_item
                width: 200
                model: ["a", "b", "c"]
                current_index: owner.index
                onSelected: (index) => owner.index = index
            }
            LineEdit {
                id: line_item
                y: 60
                width: 200
                decimal: true
                value: owner.diagonal
                onEdited: (value) => owner.diagonal = value
            }
            SuggestionField {
                id: field_item
                y: 120
                width: 200
                suggestion: "2560"
                text: owner.width_text
                onEdited: (value) => owner.width_text = value
            }
            RenderingOptionRow {
                id: row_item
                y: 180
                row_width: 300
                checked: owner.on
                onToggled: (checked) => owner.on = checked
            }
        }
    }
    function test_a_control_follows_its_use_after_a_user_edit_data() {
        const type_at_end = (edit, key) => {
            edit.forceActiveFocus()
            edit.cursorPosition = edit.text.length
            keyClick(key)
        }
        return [
            { tag: "drop-down, a key", property: "index", edited: 2, later: 0,
              edit: (s) => { s.box.forceActiveFocus(); keyClick(Qt.Key_Down) },
              shown: (s) => s.box.current_value, shows: "a" },
            { tag: "drop-down, a pick in the list", property: "index", edited: 0, later: 1,
              edit: (s) => {
                  probe.click(s.box)
                  const list = popup_of(s.box).contentItem
                  tryCompare(popup_of(s.box), "opened", true)
                  probe.click(list.itemAtIndex(0))
                  tryCompare(popup_of(s.box), "visible", false)
              },
              shown: (s) => s.box.current_value, shows: "b" },
            { tag: "line edit, typing", property: "diagonal", edited: "275", later: "27",
              edit: (s) => type_at_end(s.line, "5"), shown: (s) => s.line.text, shows: "27" },
            { tag: "line edit, a cut", property: "diagonal", edited: "", later: "24",
              edit: (s) => { s.line.selectAll(); s.line.cut() },
              shown: (s) => s.line.text, shows: "24" },
            { tag: "line edit, a paste", property: "diagonal", edited: "30", later: "27",
              edit: (s) => {
                  probe.set_clipboard_text("30")
                  s.line.selectAll()
                  s.line.paste()
              },
              shown: (s) => s.line.text, shows: "27" },
            { tag: "line edit, a set-value", property: "diagonal", edited: "30", later: "27",
              edit: (s) => probe.set_value(s.line, "30"), shown: (s) => s.line.text, shows: "27" },
            { tag: "suggestion field, typing", property: "width_text", edited: "19201",
              later: "1920", edit: (s) => type_at_end(s.field.line_edit, "1"),
              shown: (s) => s.field.line_edit.text, shows: "1920" },
            { tag: "suggestion field, Tab", property: "width_text", edited: "2560",
              later: "1920", edit: (s) => type_at_end(s.field.line_edit, Qt.Key_Tab),
              shown: (s) => s.field.line_edit.text, shows: "1920" },
            { tag: "rendering row, a click", property: "on", edited: true, later: false,
              edit: (s) => probe.click(s.row), shown: (s) => s.row.checked, shows: false },
            { tag: "rendering row, the accessibility toggle", property: "on", edited: true,
              later: false, edit: (s) => verify(probe.do_action(s.row, "Toggle")),
              shown: (s) => s.row.checked, shows: false },
        ]
    }
    function test_a_control_follows_its_use_after_a_user_edit(data) {
        const sheet = createTemporaryObject(owned_controls, test)
        data.edit(sheet)
        compare(sheet[data.property], data.edited, "the use took the edit")
        sheet[data.property] = data.later  // a reload or a revert by the use
        compare(data.shown(sheet), data.shows)
    }

    // ---- State layers ----

    Component {
        id: state_layer
        Item {
            property alias overlay: overlay
            width: 40
            height: 40
            StateLayer { id: overlay }
        }
    }
    function test_the_state_layer_takes_the_strongest_state_data() {
        return [
            { tag: "idle", pressed: false, focused: false, hovered: false, opacity: 0 },
            { tag: "hovered", pressed: false, focused: false, hovered: true, opacity: 0.08 },
            { tag: "focused", pressed: false, focused: true, hovered: false, opacity: 0.12 },
            { tag: "focused and hovered", pressed: false, focused: true, hovered: true,
              opacity: 0.12 },
            { tag: "pressed and hovered", pressed: true, focused: false, hovered: true,
              opacity: 0.12 },
        ]
    }
    function test_the_state_layer_takes_the_strongest_state(data) {
        const host = createTemporaryObject(state_layer, test)
        host.overlay.pressed = data.pressed
        host.overlay.focused = data.focused
        host.overlay.hovered = data.hovered
        if (data.opacity > 0)
            verify(host.overlay.opacity < data.opacity, "eased, not at once")
        tryCompare(host.overlay, "opacity", data.opacity, 1000)
    }

    function test_a_clicked_icon_button_keeps_focus_and_its_layer() {
        const button = createTemporaryObject(icon_button, test)
        probe.click(button)
        verify(button.focused)
        probe.leave(test.Window.window)
        const layer = child_named(button, "icon_slot_under").children[0]
        tryCompare(layer, "opacity", 0.12, 1000)
        compare(layer.color, Qt.color("#343236"))
    }
}

