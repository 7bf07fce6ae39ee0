// Where a page tells assistive technology the user is: an invisible item over the whole page,
// named by the page's title, that holds the keyboard while no control does: when the page
// appears, and whenever the focus falls back to the page itself because the control that had
// it went away or was disabled (the page's scope would hold it silently). It is no stop of the
// Tab chain: Tab from it goes on to the page's first control, and keys it does not take reach
// the page.
import QtQuick

Item {
    id: pane

    property string title

    function take_fallen_focus() {
        if (pane.parent && Window.activeFocusItem === pane.parent && pane.visible)
            pane.forceActiveFocus(Qt.OtherFocusReason)
    }

    anchors.fill: parent
    focus: true
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.focusable: true

    readonly property Item window_focus: Window.activeFocusItem
    onWindow_focusChanged: {
        if (window_focus !== null && window_focus === pane.parent)
            Qt.callLater(pane.take_fallen_focus)
    }
}
