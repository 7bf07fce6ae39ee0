// The profiles menu: a 248-wide panel at x 120 over the page, its bottom edge above the profile
// bar, holding the menu header, one row per configuration profile, the new-profile and folder
// rows and the map-on-login switch. It shows while `profiles_menu_open` is true.
import QtQuick
import QuickAccess

Item {
    id: menu

    // The main view, whose copies of the window's state and whose menu state the menu reads.
    required property Item view

    readonly property int profile_count: view.profile_rows.length

    x: 120
    y: ViewRules.profiles_popover_y(view.profiles_menu_open,
                                    view.error_text !== "" || view.status_needs_attention,
                                    profile_count)
    width: 248
    height: ViewRules.profiles_panel_height(profile_count)
    opacity: view.profiles_menu_open ? 1 : 0

    Item {
        objectName: "profiles_menu_wrapper"
        visible: menu.view.profiles_menu_open
        clip: true
        width: 0
        height: 0

        Rectangle {
            objectName: "profiles_menu_panel"
            width: menu.width
            height: menu.height
            color: Colors.page
            border.width: 1
            border.color: Colors.outline
            radius: 12

            SpecBox {
                anchors.fill: parent
                orientation: Qt.Vertical
                leftPadding: 4
                rightPadding: 4
                topPadding: 4
                bottomPadding: 4

                Placeholder {
                    name: "Configuration profiles"
                    Spec.min: 48
                    Spec.max: 48
                }
                // One row per configuration profile, each given its profile id and its index.
                Repeater {
                    objectName: "profile_rows"
                    model: menu.view.profile_rows
                    Placeholder {
                        required property int index
                        required property string modelData
                        objectName: "profile_row_" + index
                        name: modelData
                        Spec.min: 48
                        Spec.max: 48
                    }
                }
                Placeholder {
                    name: "—"
                    Spec.min: 1
                    Spec.max: 1
                }
                Placeholder {
                    name: "New profile"
                    Spec.min: 48
                    Spec.max: 48
                }
                Placeholder {
                    name: "Open profile folder"
                    Spec.min: 48
                    Spec.max: 48
                }
                Placeholder {
                    name: "Map on login"
                    Spec.min: 48
                    Spec.max: 48
                }
            }
        }
    }
}
