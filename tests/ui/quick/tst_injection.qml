import QtQuick
import QtTest

// Texts from outside (names, messages, choice lists) that rich text or a careless control would
// interpret: an image to load, markup, a control character.
UiTestCase {
    name: "Injection"

    readonly property var hostile: ["<img src='x.png'>", "<b>x</b>", "\u0007"]

    function test_every_outside_text_into_every_page_data() {
        return hostile.map(text => ({ tag: JSON.stringify(text), text: text }))
    }
    function test_every_outside_text_into_every_page(data) {
        const shell = make_shell()
        shell.show()
        const texts = shell.property_names("Text")
        const lists = shell.property_names("TextList")
        verify(texts.length > 10 && lists.length > 5, "the window's text properties")
        for (const name of texts)
            verify(shell.set(name, data.text), name)
        for (const name of lists)
            verify(shell.set(name, [data.text, data.text]), name)
        verify(shell.set("pending_remove_group", 0))
        for (const page of [0, 1, 2, 3, 4, 5]) {
            verify(shell.set("current_page", page))
            compare(existing(shell).length, 2, "page " + page + " and the dialog")
            waitForRendering(shell.window.contentItem)
        }
        for (const name of texts)
            compare(shell.text_of(name), JSON.stringify(data.text).replace(/\\u0007/, "\\u{7}"),
                    name + " kept as it came")
    }
}
