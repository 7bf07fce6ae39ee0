// The profiles menu: a 248-wide panel at x 120 over the page, its bottom edge above the profile
// bar, holding the menu header, one row per configuration profile, the new-profile and folder
// rows and the map-on-login switch. It fades in while it slides up 8 when `profiles_menu_open`
// turns true, and fades out sliding back down when it turns false, staying drawn (`shown`)
// until it has faded. Only its rows and its switch take clicks: a click anywhere else in the
// panel falls through to the view's catcher below it, which closes the menu.
import QtQuick
import QtQuick.Controls.Basic
import QuickAccess
import "js/KeyActivation.js" as KeyActivation
import "js/Motion.js" as Motion

Item {
    id: menu

    // The main view, whose copies of the window's state and whose menu state the menu reads.
    required property Item view

    readonly property int profile_count: view.profile_rows.length
    readonly property bool open: view.profiles_menu_open
    // Drawn while open and while it fades out.
    readonly property bool shown: open || opacity > 0
    readonly property bool busy: view.profile_action_busy
    readonly property bool can_create_profile: ViewRules.can_create_profile(busy, profile_count,
                                                                            view.max_profiles)

    // The new-profile row: the create form of the profile dialog, opened empty.
    function begin_create_profile() {
        view.profiles_menu_open = false
        view.profile_action_target = ""
        view.profile_name_input = ""
        view.profile_name_error = ""
        view.profile_action_mode = ProfileAction.NewProfile
    }
    function open_profile_folder() {
        view.profiles_menu_open = false
        view.open_profile_folder_clicked()
    }

    // Opened from the keyboard (the selector had the focus), the menu takes the focus onto its
    // first row; closed while its rows had it, it gives it back to the selector.
    property bool had_focus: false
    readonly property bool focus_inside: KeyActivation.holds(wrapper, Window.activeFocusItem)
    onFocus_insideChanged: if (focus_inside) had_focus = true
    onOpenChanged: {
        if (open) {
            const held = Window.activeFocusItem
            if (held !== null && held.objectName === "profile_selector_keys")
                Qt.callLater(menu.focus_first_row)
        } else if (had_focus) {
            had_focus = false
            view.focus_profiles()
        }
    }
    function focus_first_row() {
        const first = rows.count > 0 ? rows.itemAt(0) : null
        if (menu.open && first)
            first.take_focus()
    }

    x: 120
    y: ViewRules.profiles_popover_y(open, view.error_text !== "" || view.status_needs_attention,
                                    profile_count)
    width: 248
    height: ViewRules.profiles_panel_height(profile_count)
    opacity: open ? 1 : 0

    Behavior on y {
        NumberAnimation {
            duration: Motion.menu_ms
            easing.type: Easing.Bezier
            easing.bezierCurve: Motion.emphasized
        }
    }
    Behavior on opacity {
        NumberAnimation {
            duration: Motion.menu_ms
            easing.type: Easing.Bezier
            easing.bezierCurve: Motion.emphasized
        }
    }

    // One action row under the list: its glyph at (12, 14), its text at 44, its face lit while
    // hovered and `live`, and the touch area (a plain item holding the mouse area, so that
    // assistive technology reads its enabled state) on while `live`.
    component ActionRow: Item {
        id: action
        property string text
        property string glyph
        property color ink
        property bool live: true
        readonly property alias touch: touch
        signal clicked()

        opacity: live ? 1 : 0.38

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: action.live && area.containsMouse ? Colours.surface : "transparent"
            Behavior on color {
                ColorAnimation {
                    duration: Motion.state_layer_ms
                    easing.type: Easing.Bezier
                    easing.bezierCurve: Motion.standard
                }
            }
        }
        PathGlyph {
            x: 12
            y: 14
            width: 20
            height: 20
            kind: action.glyph
            fill: action.ink
        }
        PlainText {
            x: 44
            width: 184
            height: 48
            text: action.text
            font.pixelSize: 14
            font.weight: Font.Medium
            color: action.ink
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Item {
            id: touch
            // "profile_folder_row" has "profile_folder_touch".
            objectName: action.objectName.replace(/_row$/, "_touch")
            anchors.fill: parent
            enabled: action.live
            // Read by the accessibility factory (control_accessibility.h): a button whose press
            // is the click.
            property Item accessible_control: touch
            readonly property string label: action.text
            readonly property bool focused: activeFocus
            function activate() {
                if (enabled)
                    action.clicked()
            }
            activeFocusOnTab: true
            Keys.onPressed: (event) => KeyActivation.handle(event, touch.activate)
            Accessible.role: Accessible.Button
            Accessible.name: label

            FocusRing {
                radius: 8
                shown: touch.activeFocus
            }

            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                onClicked: touch.activate()
            }
        }
    }

    Item {
        id: wrapper
        objectName: "profiles_menu_wrapper"
        anchors.fill: parent
        visible: menu.shown

        Rectangle {
            objectName: "profiles_menu_panel"
            anchors.fill: parent
            color: Colours.page
            border.width: 1
            border.color: Colours.outline
            radius: 12
        }
        // The list, clipped to the panel (a menu too tall for its place would run past the
        // window's bottom rather than over the profile bar's rows).
        Item {
            objectName: "profiles_menu_list"
            anchors.fill: parent
            clip: true

            BoxItem {
                anchors.fill: parent
                orientation: Qt.Vertical
                padding: 4

                Item {
                    objectName: "profiles_menu_header"
                    BoxCell.min: 48
                    BoxCell.max: 48

                    Column {
                        x: 12
                        width: 216
                        spacing: 1
                        anchors.verticalCenter: parent.verticalCenter

                        PlainText {
                            objectName: "profiles_menu_title"
                            width: 216
                            text: "Configuration profiles"
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        PlainText {
                            objectName: "profiles_menu_current"
                            width: 216
                            text: "Current · " + menu.view.current_profile_name
                            font.pixelSize: 12
                            elide: Text.ElideRight
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
                // One row per configuration profile, each given its profile id and its index.
                Repeater {
                    id: rows
                    objectName: "profile_rows"
                    model: menu.view.profile_rows
                    ProfileRow {
                        required property int index
                        required property string modelData
                        objectName: "profile_row_" + index
                        view: menu.view
                        profile_name: modelData
                        row_index: index
                        BoxCell.min: 48
                        BoxCell.max: 48
                    }
                }
                Rectangle {
                    objectName: "profiles_menu_separator"
                    color: Colours.outline
                    BoxCell.min: 1
                    BoxCell.max: 1
                }
                ActionRow {
                    objectName: "new_profile_row"
                    text: menu.profile_count < menu.view.max_profiles ? "New profile"
                                                                      : "Profile limit reached"
                    glyph: "add"
                    ink: Colours.strong
                    live: menu.can_create_profile
                    onClicked: menu.begin_create_profile()
                    BoxCell.min: 48
                    BoxCell.max: 48
                }
                ActionRow {
                    objectName: "profile_folder_row"
                    text: "Open profile folder"
                    glyph: "folder"
                    ink: Colours.on_surface
                    live: !menu.busy
                    onClicked: menu.open_profile_folder()
                    BoxCell.min: 48
                    BoxCell.max: 48
                }
                Item {
                    objectName: "login_switch_row"
                    BoxCell.min: 48
                    BoxCell.max: 48

                    // The toolkit's switch, at its own width, centred between paddings of 12.
                    // The user's toggle is handed to the shell, which stores the flag and
                    // mirrors it into `map_on_login_enabled`; the switch then shows that value
                    // again, so a store that failed puts the old state back.
                    Switch {
                        id: login_switch
                        objectName: "login_switch"
                        x: 12 + (216 - width) / 2
                        width: Math.min(implicitWidth, 216)
                        height: 48
                        text: "Map on login"
                        enabled: !menu.busy
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: text
                        // Return, and assistive technology's toggle, flip it as a click does
                        // (the toolkit's own take Space only, and its accessible toggle would
                        // change the state without a word to the shell).
                        function flip() {
                            if (!enabled)
                                return
                            toggle()
                            toggled()
                        }
                        // Read by the accessibility factory (control_accessibility.h), which
                        // answers for the switch as a check box with the one toggle action, as
                        // for the rendering page's rows (the toolkit has no switch role and its
                        // own answer lists each action twice).
                        property Item accessible_control: login_access
                        Item {
                            id: login_access
                            readonly property string label: login_switch.text
                            readonly property bool checked: login_switch.checked
                            readonly property bool focused: login_switch.activeFocus
                            function toggle() { login_switch.flip() }
                        }
                        FocusRing {
                            radius: 8
                            shown: login_switch.activeFocus
                        }
                        Keys.onPressed: (event) => {
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                event.accepted = true
                                flip()
                            } else {
                                event.accepted = false
                            }
                        }
                        onToggled: {
                            menu.view.auto_map_on_login_toggled(checked)
                            login_state.when = false
                            login_state.when = true
                        }
                    }
                    // Unlike the window's own controls, the toolkit's switch sets its own state
                    // (a click flips it, a dragged handle takes the side it is let go on), so the
                    // stored flag is bound back after each toggle rather than only passed in.
                    Binding {
                        id: login_state
                        target: login_switch
                        property: "checked"
                        value: menu.view.map_on_login_enabled
                    }
                }
            }
        }
    }
}
