// The stream-only screen form; its parts come with the form pages.
import QtQuick
import QuickAccess

Item {
    objectName: "StreamOnlyScreenPage"
    required property QuickAccessWindowQt win

    width: 384
    height: 544
}
