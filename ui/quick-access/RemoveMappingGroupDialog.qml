// The remove-group confirmation; its parts come with the dialog.
import QtQuick
import QuickAccess

Item {
    objectName: "RemoveMappingGroupDialog"
    required property QuickAccessWindowQt win

    width: 384
    height: 544
}
