import QtQuick
import QtTest
import QuickAccess
import ZavoTest

UiTestCase {
    id: test
    name: "Intro"

    InputProbe {
        id: probe
    }

    // ---- Fixture ----

    // The window on an empty page, so a click that passes the overlay meets nothing of a page.
    function open_window(values) {
        const shell = make_shell()
        verify(shell.set("current_page", 4))
        for (const name in values || {})
            verify(shell.set(name, values[name]), name)
        shell.show()
        tryCompare(shell.window, "active", true)
        return shell
    }
    function parts(shell) {
        const first = shell.find("intro_first_slot")
        const second = shell.find("intro_second_slot")
        return {
            panel: shell.find("LaunchIntroOverlay"), logo: shell.find("intro_logo"),
            marks: shell.find("intro_marks"), first: first, second: second,
            first_letter: first.children[0], second_letter: second.children[0],
            dismiss: shell.find("intro_dismiss_button"), star: shell.find("intro_star_button"),
        }
    }
    // Every animated value at its end.
    function settled(shell, expect) {
        const p = parts(shell)
        tryCompare(p.panel, "opacity", expect.panel)
        tryCompare(p.logo, "x", expect.logo)
        tryCompare(p.marks, "opacity", expect.marks)
        tryCompare(p.first, "x", expect.first[0])
        tryCompare(p.first, "opacity", expect.first[1])
        tryCompare(p.second, "x", expect.second[0])
        tryCompare(p.second, "opacity", expect.second[1])
        tryCompare(p.first_letter, "x", expect.first_letter[0])
        tryCompare(p.first_letter, "y", expect.first_letter[1])
        tryCompare(p.second_letter, "x", expect.second_letter[0])
        tryCompare(p.second_letter, "y", expect.second_letter[1])
        compare(p.marks.visible, expect.marks_shown)
    }

    Component {
        id: catcher
        MouseArea {
            property int clicks: 0
            anchors.fill: parent
            onClicked: clicks += 1
        }
    }

    // ---- Steps ----

    function test_each_step_settles_where_the_timeline_puts_it_data() {
        const rest = [0, 0]
        return [
            { tag: "step 0", step: 0, expect: { panel: 1, logo: 124, marks: 0, marks_shown: false,
              first: [-96, 0], second: [-96, 0], first_letter: rest, second_letter: rest } },
            { tag: "step -3 as 0", step: -3, expect: { panel: 1, logo: 124, marks: 0,
              marks_shown: false, first: [-96, 0], second: [-96, 0], first_letter: rest,
              second_letter: rest } },
            { tag: "step 6", step: 6, expect: { panel: 1, logo: 188, marks: 6 / 16,
              marks_shown: true, first: [112, 1], second: [-96, 0], first_letter: [4, -1],
              second_letter: rest } },
            { tag: "step 7", step: 7, expect: { panel: 1, logo: 188, marks: 7 / 16,
              marks_shown: true, first: [112, 1], second: [52, 1], first_letter: [-2, 1],
              second_letter: rest } },
            { tag: "step 8", step: 8, expect: { panel: 1, logo: 188, marks: 8 / 16,
              marks_shown: true, first: [112, 1], second: [52, 1], first_letter: rest,
              second_letter: [4, 1] } },
            { tag: "step 9", step: 9, expect: { panel: 1, logo: 188, marks: 9 / 16,
              marks_shown: true, first: [112, 1], second: [52, 1], first_letter: rest,
              second_letter: [-2, -1] } },
            { tag: "step 10", step: 10, expect: { panel: 1, logo: 188, marks: 10 / 16,
              marks_shown: true, first: [112, 1], second: [52, 1], first_letter: rest,
              second_letter: rest } },
            // The last step before the fade: every mark lit, the panel still opaque once the
            // fade's 240 ms would be over.
            { tag: "step 16", step: 16, held_ms: 300, expect: { panel: 1, logo: 188, marks: 1,
              marks_shown: true, first: [112, 1], second: [52, 1], first_letter: rest,
              second_letter: rest } },
            { tag: "step 17", step: 17, expect: { panel: 0, logo: 188, marks: 1,
              marks_shown: true, first: [112, 1], second: [52, 1], first_letter: rest,
              second_letter: rest } },
        ]
    }
    function test_each_step_settles_where_the_timeline_puts_it(data) {
        const shell = open_window({ launch_intro_visible: true })
        // Walk the timeline up to the step, as the shell's timers do.
        for (let step = 1; step <= data.step; ++step)
            verify(shell.set("launch_intro_step", step))
        if (data.step < 0)
            verify(shell.set("launch_intro_step", data.step))
        settled(shell, data.expect)
        if (data.held_ms) {
            wait(data.held_ms)
            compare(parts(shell).panel.opacity, data.expect.panel)
        }
        compare(parts(shell).panel.visible, true)
    }

    function test_a_jump_to_the_end_animates_everything_together() {
        const shell = open_window({ launch_intro_visible: true })
        settled(shell, { panel: 1, logo: 124, marks: 0, marks_shown: false, first: [-96, 0],
                         second: [-96, 0], first_letter: [0, 0], second_letter: [0, 0] })
        const p = parts(shell)
        verify(shell.set("launch_intro_step", 17))
        // Nothing has jumped: each value is on its way.
        verify(p.panel.opacity > 0.5, "panel " + p.panel.opacity)
        verify(p.logo.x < 150, "logo " + p.logo.x)
        verify(p.first.x < 0 && p.second.x < 0, "letters " + p.first.x + " " + p.second.x)
        verify(p.marks.opacity < 0.5, "marks " + p.marks.opacity)
        settled(shell, { panel: 0, logo: 188, marks: 1, marks_shown: true, first: [112, 1],
                         second: [52, 1], first_letter: [0, 0], second_letter: [0, 0] })
        compare(p.panel.visible, true, "faded, still there until the shell hides it")
    }

    // ---- Pointer ----

    function test_hidden_it_shows_nothing_and_takes_no_click() {
        const shell = open_window({ launch_intro_step: 5 })
        const p = parts(shell)
        compare(p.panel.visible, false)
        probe.click(p.dismiss)
        probe.click(p.star)
        compare(shell.calls, [])
    }

    function test_clicks_pass_the_panel_except_on_its_buttons() {
        const shell = open_window({ launch_intro_visible: true, pending_remove_group: 0 })
        const dialog = shell.find("RemoveMappingGroupDialog")
        verify(dialog !== null)
        const below = catcher.createObject(dialog)
        const p = parts(shell)
        probe.click(p.panel, 192, 100)
        probe.click(p.panel, 8, 380)
        compare(below.clicks, 2, "the dialog underneath got both")

        probe.click(p.star)
        compare(shell.calls, ["open_project_home_page_clicked()"])
        compare(below.clicks, 2)
        compare([shell.win.launch_intro_visible, p.panel.visible], [true, true],
                "the star leaves the intro running")
        probe.click(p.dismiss)
        compare(shell.calls, ["open_project_home_page_clicked()", "dismiss_launch_intro()"])
        below.destroy()
    }

    function test_faded_out_the_buttons_still_work() {
        const shell = open_window({ launch_intro_visible: true, launch_intro_step: 17 })
        const p = parts(shell)
        tryCompare(p.panel, "opacity", 0)
        probe.click(p.star)
        probe.click(p.dismiss)
        compare(shell.calls, ["open_project_home_page_clicked()", "dismiss_launch_intro()"])
    }

    function test_the_buttons_take_no_keys_and_press_as_a_click() {
        const shell = open_window({ launch_intro_visible: true })
        const p = parts(shell)
        for (const button of [p.dismiss, p.star]) {
            probe.hover(button)
            const touch = button.children[2]
            compare(probe.role(touch), "Button")
            compare(probe.text(touch, "name"), button.text)
            compare(probe.actions(touch), ["Press"])
            compare(probe.state(touch, "focusable"), false)
            // A click leaves the focus where it was, so the keys after it reach no button.
            const before = shell.window.activeFocusItem
            probe.click(button)
            compare(shell.window.activeFocusItem, before)
            probe.press(shell.window, Qt.Key_Return, Qt.NoModifier, "\r")
            probe.press(shell.window, Qt.Key_Space, Qt.NoModifier, " ")
            verify(probe.do_press(touch))
            compare(shell.window.activeFocusItem, before)
        }
        compare(shell.calls, ["dismiss_launch_intro()", "dismiss_launch_intro()",
                              "open_project_home_page_clicked()", "open_project_home_page_clicked()"],
                "a click and a press each")
        compare(p.dismiss.text.length, 48)
        compare(p.star.text.length, 91)
        compare(p.star.text.split("\n").length, 2)
    }

    // ---- Look ----

    function test_the_letters_and_buttons_look_and_read() {
        const shell = open_window({ launch_intro_visible: true, launch_intro_step: 10 })
        const p = parts(shell)
        const layers = (letter) => [letter.children[0].children[0], letter.children[1].children[0],
                                    letter.children[2]]
        for (const [letter, glyph] of [[p.first_letter, "A"], [p.second_letter, "Z"]]) {
            const texts = layers(letter)
            compare(texts.map(t => [t.font.pixelSize, t.font.weight, t.font.family, String(t.color)]),
                    [[100, Font.ExtraBold, "Segoe UI", "#ff2b20"],
                     [96, Font.ExtraBold, "Segoe UI", "#ff2418"],
                     [92, Font.ExtraBold, "Segoe UI", "#f01414"]])
            compare([letter.children[0].opacity, letter.children[1].opacity], [0.24, 0.5])
            // Concentric: each box grows equally on every side.
            for (const t of texts) {
                const centre = t.mapToItem(letter, t.width / 2, t.height / 2)
                compare([centre.x, centre.y], [30, 48])
                compare([probe.role(t), probe.text(t, "name")], ["StaticText", glyph])
            }
        }
        const label = p.star.children[1]
        compare([label.x, label.y, label.width, label.height], [14, 8, 352 - 28, 104 - 16])
        compare([label.font.pixelSize, label.font.weight, label.wrapMode],
                [13, Font.DemiBold, Text.WordWrap])
        compare([p.dismiss.x, p.dismiss.y, p.dismiss.width, p.dismiss.height], [16, 352, 352, 56])
        compare([p.star.x, p.star.y, p.star.width, p.star.height], [16, 420, 352, 104])
        compare([p.star.radius, p.star.border.width], [12, 1])

        // Hover and press over the dismiss button's label colour.
        const layer = p.dismiss.children[0]
        compare(layer.opacity, 0)
        probe.hover(p.dismiss)
        tryCompare(layer, "opacity", 0.08)
        probe.mouse_button(p.dismiss, Qt.LeftButton, true, 100, 20)
        tryCompare(layer, "opacity", 0.12)
        probe.mouse_button(p.dismiss, Qt.LeftButton, false, 100, 20)
        probe.leave(shell.window)
        tryCompare(layer, "opacity", 0)
    }

    function test_a_scheme_flip_recolours_the_panel_and_buttons_at_once() {
        const shell = open_window({ launch_intro_visible: true, launch_intro_step: 3 })
        const p = parts(shell)
        const colours = (b) => [String(b.color), String(b.children[1].color),
                                String(b.border.color), String(b.children[0].color)]
        for (const [scheme, dark] of [[2, true], [1, false]]) {
            shell.set_scheme(scheme)
            compare(String(p.panel.color), dark ? "#2a282d" : "#f8f3f9")
            compare(colours(p.dismiss), dark ? ["#1c1b1f", "#e6e1e5", "#938f99", "#e6e1e5"]
                                             : ["#fffbfe", "#1c1b1f", "#79747e", "#1c1b1f"])
            compare(colours(p.star), dark ? ["#4f378b", "#eaddff", "#938f99", "#eaddff"]
                                          : ["#eaddff", "#21005d", "#79747e", "#21005d"])
        }
    }
}
