// A test case of the markup: any warning (a binding loop, an undefined property, a failed
// load) fails the case, and `make_shell` gives each case a fresh shell with its window made.
import QtQuick
import QtTest
import ZavoTest

TestCase {
    id: test_case
    when: windowShown

    Component {
        id: shell_component
        FakeShell {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function make_shell() {
        const shell = createTemporaryObject(shell_component, test_case)
        verify(shell.open(), shell.error)
        return shell
    }

    // The object names of the pages and dialog that exist, in stacking order.
    function existing(shell) {
        const slots = ["main_view_slot", "rendering_page_slot", "displays_page_slot",
                       "stream_only_screen_page_slot", "manual_reference_page_slot",
                       "diagnostics_page_slot", "remove_dialog_slot"]
        const names = []
        for (const slot of slots) {
            const loader = shell.find(slot)
            verify(loader !== null, slot)
            if (loader.item)
                names.push(loader.item.objectName)
        }
        return names
    }
}
