// The rendering settings page; its parts come with the rendering page.
import QtQuick
import QuickAccess

Item {
    objectName: "RenderingPage"
    required property QuickAccessWindowQt win

    width: 384
    height: 544
}
