// The main view; its parts come with the main view's layout.
import QtQuick
import QuickAccess

Item {
    objectName: "MappingView"
    required property QuickAccessWindowQt win

    // Raised by the rendering settings button; the window opens the rendering page.
    signal open_rendering_page()

    width: 384
    height: 544
}
