// The displays page; its parts come with the displays page.
import QtQuick
import QuickAccess

Item {
    objectName: "DisplaysPage"
    required property QuickAccessWindowQt win

    width: 384
    height: 544
}
