// The run status panel: the status dot, the headline over the detail, and then, each while it
// exists, the LAN endpoint line, the attention card, the busy badge and the error card. It is
// 64 high, or 80 while an error or a status needing attention shows. An action error wins over
// a running mapping, which wins over idle; the background eases into the state's colour, the
// dot and the texts change at once.
import QtQuick
import QuickAccess
import "js/Motion.js" as Motion

Rectangle {
    id: panel

    // The main view, whose copies of the window's state the panel reads.
    required property Item view

    readonly property bool has_error: view.error_text !== ""
    // The error card's presence, which follows `has_error` one step behind: a card that goes
    // while it holds the keyboard first hands it to the page, so that keys still reach the view.
    property bool error_card_shown: has_error
    onHas_errorChanged: {
        if (!has_error && error_card_site.item && error_card_site.item.focused) {
            // The site is a focus scope that would hand the keyboard back to the card.
            error_card_site.focus = false
            panel.view.focus_page()
        }
        error_card_shown = has_error
    }
    readonly property bool running: !has_error && view.mapping_running
    readonly property color ink: has_error ? Colours.on_error_container
                               : running ? Colours.on_primary_container : Colours.on_surface

    color: has_error ? Colours.error_container : running ? Colours.primary_container : Colours.surface
    radius: 12

    function focus_error_card() {
        if (error_card_site.item)
            error_card_site.item.take_focus()
    }

    Behavior on color {
        ColorAnimation {
            duration: Motion.colour_ms
            easing.type: Easing.Bezier
            easing.bezierCurve: Motion.standard
        }
    }

    BoxItem {
        anchors.fill: parent
        padding: 16
        spacing: 12

        Item {
            objectName: "status_dot_column"
            BoxCell.min: 12
            BoxCell.max: 12

            Rectangle {
                objectName: "status_dot"
                anchors.centerIn: parent
                width: 12
                height: 12
                radius: 6
                color: panel.has_error ? Colours.on_error_container
                     : panel.running ? Colours.strong : Colours.outline
            }
        }
        BoxItem {
            objectName: "status_text_column"
            orientation: Qt.Vertical
            alignment: BoxItem.Center
            spacing: 3
            BoxCell.stretch: 1

            PlainText {
                objectName: "status_headline"
                text: ViewRules.status_headline_text(panel.view.error_text,
                                                     panel.view.status_headline)
                color: panel.ink
                font.pixelSize: 16
                font.weight: Font.Medium
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            PlainText {
                objectName: "status_detail"
                text: panel.view.status_detail
                color: panel.ink
                font.pixelSize: 12
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Loader {
            objectName: "lan_endpoint_site"
            active: !panel.has_error
            BoxCell.min: ViewRules.lan_endpoint_width(panel.view.stream_only_selected)
            BoxCell.max: ViewRules.lan_endpoint_width(panel.view.stream_only_selected)
            sourceComponent: LanEndpointStatus {
                view: panel.view
            }
        }
        Loader {
            objectName: "attention_card_site"
            active: panel.view.status_needs_attention
            BoxCell.min: 48
            BoxCell.max: 48
            BoxCell.fill: false
            height: 48
            sourceComponent: IconButton {
                objectName: "attention_card"
                icon: 1
                label: "Restart display mapping"
                onClicked: panel.view.restart_mapping()
            }
        }
        Loader {
            objectName: "busy_badge_site"
            active: panel.view.mapping_busy && !panel.has_error
            BoxCell.min: 24
            BoxCell.max: 24
            sourceComponent: MappingBusyIndicator {}
        }
        Loader {
            id: error_card_site
            objectName: "error_card_site"
            active: panel.error_card_shown
            BoxCell.min: 48
            BoxCell.max: 48
            BoxCell.fill: false
            height: 48
            sourceComponent: IconButton {
                objectName: "error_card"
                icon: 4
                label: "Show error diagnostics"
                // The failure itself, which the headline only calls "Action failed".
                description: panel.view.error_text
                onClicked: panel.view.open_diagnostics_page()
            }
        }
    }
}
