// The launch intro overlay, above the page and the dialog; it shows itself while
// launch_intro_visible and takes no pointer input of its own.
import QtQuick
import QuickAccess

Item {
    objectName: "LaunchIntroOverlay"
    required property QuickAccessWindowQt win

    visible: win.launch_intro_visible

    width: 384
    height: 544
}
