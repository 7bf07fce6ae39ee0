// The records' context menu on the diagnostics page: "Copy" and "Select All", both always
// enabled. Made fresh for each opening (the page's `show_menu`); a click outside closes it. Each entry reaches the page
// that opened it and does nothing once that page is gone. Drawn like the line edit's menu: a
// surface with an outline, the highlighted entry under a 0.12 state layer.
import QtQuick
import QtQuick.Controls.Basic
import QuickAccess

Menu {
    id: menu

    // The page whose records the entries act on.
    property Item page

    // Gone once closed; the page forgets it.
    onClosed: {
        if (menu.page && menu.page.open_menu === menu)
            menu.page.open_menu = null
        menu.destroy()
    }

    padding: 2
    // Not modal: a right press outside closes this menu and reaches the records, which open the
    // next one.
    modal: false
    dim: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        implicitWidth: 160
        color: Colours.surface
        border.width: 1
        border.color: Colours.outline
        radius: 4
    }

    component Entry: MenuItem {
        id: entry
        implicitHeight: 40
        background: Rectangle {
            color: Colours.surface
            StateLayer {
                pressed: entry.down
                focused: entry.highlighted
            }
        }
        contentItem: PlainText {
            leftPadding: 4
            text: entry.text
            font.pixelSize: 14
            verticalAlignment: Text.AlignVCenter
        }
    }

    Entry {
        objectName: "diagnostics_menu_copy"
        text: "Copy"
        onTriggered: if (menu.page) menu.page.copy_records()
    }
    Entry {
        objectName: "diagnostics_menu_select_all"
        text: "Select All"
        onTriggered: if (menu.page) menu.page.select_all_records()
    }
}
