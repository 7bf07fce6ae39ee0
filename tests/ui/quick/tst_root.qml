import QtQuick
import QtTest

UiTestCase {
    name: "Root"

    function test_a_new_window_shows_the_main_view_alone() {
        const shell = make_shell()
        compare(existing(shell), ["MappingView"])
        verify(shell.find("LaunchIntroOverlay") !== null)
        compare(shell.find("LaunchIntroOverlay").visible, false)
        compare(shell.window.title, "ZAVO Quick Access")
        compare(shell.window.visible, false)
        compare(shell.window.flags & (Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool),
                Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Tool)
        compare(shell.window.font.family, "Roboto")
    }

    function test_each_page_value_shows_exactly_that_page_data() {
        return [
            { page: 0, shown: ["MappingView"] },
            { page: 1, shown: ["DisplaysPage"] },
            { page: 2, shown: ["StreamOnlyScreenPage"] },
            { page: 3, shown: ["ManualReferencePage"] },
            { page: 4, shown: ["DiagnosticsPage"] },
            { page: 5, shown: ["RenderingPage"] },
            { page: 6, shown: [] },
            { page: -1, shown: [] },
        ]
    }
    function test_each_page_value_shows_exactly_that_page(data) {
        const shell = make_shell()
        verify(shell.set("current_page", data.page))
        compare(existing(shell), data.shown)
        const page = data.shown.length ? shell.find(data.shown[0]) : null
        if (page) {
            compare(Qt.size(page.width, page.height), Qt.size(384, 544))
            compare(Qt.point(page.x, page.y), Qt.point(0, 0))
        }
    }

    function test_without_a_page_the_dialog_and_the_overlay_remain() {
        const shell = make_shell()
        verify(shell.set("current_page", 7))
        verify(shell.set("pending_remove_group", 1))
        compare(existing(shell), ["RemoveMappingGroupDialog"])
        verify(shell.find("LaunchIntroOverlay") !== null)
        verify(shell.set("launch_intro_visible", true))
        compare(shell.find("LaunchIntroOverlay").visible, true)
    }

    function test_rewriting_the_page_keeps_the_page_and_what_was_typed() {
        const shell = make_shell()
        shell.show()
        verify(shell.set("current_page", 1))
        const page = shell.find("DisplaysPage")
        const field = Qt.createQmlObject("import QtQuick; TextInput { width: 100; height: 20 }",
                                         page)
        field.forceActiveFocus()
        field.text = "27."
        verify(shell.set("current_page", 1))
        shell.win.current_page = 1  // the markup's own write path
        compare(shell.find("DisplaysPage"), page)
        compare(field.text, "27.")
        compare(field.activeFocus, true)
    }

    function test_a_new_page_value_replaces_the_page() {
        const shell = make_shell()
        verify(shell.set("current_page", 1))
        const displays = shell.find("DisplaysPage")
        verify(shell.set("current_page", 3))
        compare(existing(shell), ["ManualReferencePage"])
        verify(shell.set("current_page", 0))
        verify(shell.set("current_page", 1))
        verify(shell.find("DisplaysPage") !== displays, "a page comes back as a new instance")
    }

    function test_the_dialog_follows_the_pending_group_data() {
        return [
            { pending: 0, page: 0, shown: ["MappingView", "RemoveMappingGroupDialog"] },
            { pending: -2, page: 0, shown: ["MappingView"] },
            { pending: -1, page: 0, shown: ["MappingView"] },
            { pending: 2, page: 1, shown: ["DisplaysPage", "RemoveMappingGroupDialog"] },
        ]
    }
    function test_the_dialog_follows_the_pending_group(data) {
        const shell = make_shell()
        verify(shell.set("current_page", data.page))
        verify(shell.set("pending_remove_group", data.pending))
        compare(existing(shell), data.shown)
    }

    function test_the_dialog_lies_over_the_page_and_outlives_page_changes() {
        const shell = make_shell()
        verify(shell.set("current_page", 1))
        verify(shell.set("pending_remove_group", 2))
        const dialog = shell.find("RemoveMappingGroupDialog")
        const page = shell.find("DisplaysPage")
        const stack = shell.window.contentItem.children
        verify(Array.prototype.indexOf.call(stack, dialog.parent) >
               Array.prototype.indexOf.call(stack, page.parent))
        verify(Array.prototype.indexOf.call(stack, shell.find("LaunchIntroOverlay")) >
               Array.prototype.indexOf.call(stack, dialog.parent))
        verify(shell.set("pending_remove_group", 0))
        verify(shell.set("current_page", 4))
        compare(shell.find("RemoveMappingGroupDialog"), dialog)
    }

    function test_the_background_follows_the_scheme_data() {
        return [
            { tag: "unknown", scheme: 0, colour: "#f8f3f9" },
            { tag: "light", scheme: 1, colour: "#f8f3f9" },
            { tag: "dark", scheme: 2, colour: "#2a282d" },
        ]
    }
    function test_the_background_follows_the_scheme(data) {
        const shell = make_shell()
        shell.set_scheme(data.scheme)
        shell.show()
        compare(String(shell.pixel(5, 5)), data.colour)
        compare(String(shell.pixel(380, 540)), data.colour)
    }

    function test_a_scheme_flip_recolours_the_open_page_in_place() {
        const shell = make_shell()
        shell.show()
        verify(shell.set("current_page", 1))
        const page = shell.find("DisplaysPage")
        compare(String(shell.pixel(5, 5)), "#f8f3f9")
        shell.set_scheme(2)
        compare(String(shell.pixel(5, 5)), "#2a282d")
        shell.set_scheme(1)
        compare(String(shell.pixel(5, 5)), "#f8f3f9")
        compare(shell.find("DisplaysPage"), page)
    }

    function test_the_window_keeps_its_size() {
        const shell = make_shell()
        shell.show()
        shell.resize_window(500, 700)
        wait(0)
        compare(Qt.size(shell.window.width, shell.window.height), Qt.size(384, 544))
        shell.window.width = 200
        shell.window.height = 100
        tryCompare(shell.window, "width", 384)
        tryCompare(shell.window, "height", 544)
        wait(0)
        compare(Qt.size(shell.window.width, shell.window.height), Qt.size(384, 544))
        compare(Qt.size(shell.window.minimumWidth, shell.window.minimumHeight), Qt.size(384, 544))
        compare(Qt.size(shell.window.maximumWidth, shell.window.maximumHeight), Qt.size(384, 544))
    }
}
