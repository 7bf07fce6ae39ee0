import QtQuick
import QtTest

UiTestCase {
    name: "Contract"

    Component {
        id: reader_component
        QtObject {
            required property var window
            property int direction: window.get_reference_direction_index()
            property int ratio: window.get_reference_ratio_index()
        }
    }

    function test_the_getters_keep_a_binding_up_to_date() {
        const shell = make_shell()
        const reader = createTemporaryObject(reader_component, this, { window: shell.window })
        compare(reader.ratio, 0)
        verify(shell.set("reference_ratio_index", 4))
        verify(shell.set("reference_direction_index", 1))
        compare(reader.ratio, 4)
        compare(reader.direction, 1)
    }

    function test_callbacks_reach_the_shell_with_their_arguments() {
        const shell = make_shell()
        shell.win.rename_profile("default", "Game ☆")
        shell.win.set_display_row_value(2, "27", 3)
        shell.win.auto_map_on_login_toggled(true)
        shell.win.intro_star_clicked()
        shell.win.intro_dismiss_clicked()
        compare(shell.calls, ['rename_profile("default", "Game ☆")',
                              'set_display_row_value(2, "27", 3)',
                              "auto_map_on_login_toggled(true)",
                              "open_project_home_page_clicked()",
                              "dismiss_launch_intro()"])
    }

    function test_the_shells_reply_opens_its_page() {
        const shell = make_shell()
        shell.reply("open_displays_page", "current_page", 1)
        shell.win.open_displays_page()
        compare(existing(shell), ["DisplaysPage"])
    }

    function test_the_main_view_opens_the_rendering_page_without_the_shell() {
        const shell = make_shell()
        shell.find("MappingView").open_rendering_page()
        compare(existing(shell), ["RenderingPage"])
        compare(shell.text_of("current_page"), "5")
        compare(shell.calls, [])
    }

    function test_two_way_fields_write_the_shells_model() {
        const shell = make_shell()
        shell.win.stream_width_text = "2560"
        shell.win.pending_remove_group = 0
        compare(shell.text_of("stream_width_text"), '"2560"')
        compare(existing(shell), ["MappingView", "RemoveMappingGroupDialog"])
    }

    function test_a_row_edit_from_the_markup_changes_that_row_only() {
        const shell = make_shell()
        verify(shell.set("display_rows", [{ display_id: "A" }, { display_id: "B" },
                                         { display_id: "C", aspect_index: 2 }]))
        const rows = shell.win.display_rows
        compare(rows.rowCount(), 3)
        const edited = Qt.createQmlObject(`import QtQuick
            Repeater { delegate: Item { required property string diagonal_text
                                        required property int index
                                        required property var model } }`, this)
        edited.model = rows
        compare(edited.count, 3)
        const third = edited.itemAt(2)
        third.model.diagonal_text = "34"
        compare(edited.itemAt(2), third)
        compare(third.diagonal_text, "34")
        compare(shell.text_of("display_rows"),
                '[' + row_text("A", "", 0) + ', ' + row_text("B", "", 0) + ', ' +
                row_text("C", "34", 2) + ']')
        edited.destroy()
    }

    function row_text(id, diagonal, aspect) {
        return '{source_text: "", edid_diagonal_text: "", display_id: "' + id +
               '", size_text: "", problem_text: "", diagonal_text: "' + diagonal +
               '", refresh_text: "", display_name: "", resolution_text: "", aspect_index: ' +
               aspect + '}'
    }

    function test_a_dropped_window_leaves_the_shell_working() {
        const shell = make_shell()
        verify(shell.set("current_page", 2))
        shell.drop_window()
        compare(shell.window, null)
        compare(shell.find("StreamOnlyScreenPage"), null)
        verify(shell.set("current_page", 0))
        verify(shell.open())
        compare(existing(shell), ["MappingView"])
    }
}
