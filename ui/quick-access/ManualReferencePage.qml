// The manual reference form; its parts come with the form pages.
import QtQuick
import QuickAccess

Item {
    objectName: "ManualReferencePage"
    required property QuickAccessWindowQt win

    width: 384
    height: 544
}
