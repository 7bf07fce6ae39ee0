// The diagnostics page; its parts come with the diagnostics page.
import QtQuick
import QuickAccess

Item {
    objectName: "DiagnosticsPage"
    required property QuickAccessWindowQt win

    width: 384
    height: 544
}
