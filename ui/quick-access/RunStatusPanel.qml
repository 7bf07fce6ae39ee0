// The run status panel: the status dot, the headline over the detail, and then, each while it
// exists, the LAN endpoint line, the attention card, the busy badge and the error card. It is
// 64 high, or 80 while an error or a status needing attention shows.
import QtQuick
import QuickAccess

Rectangle {
    id: panel

    // The main view, whose copies of the window's state the panel reads.
    required property Item view

    readonly property bool has_error: view.error_text !== ""

    color: "transparent"
    radius: 12

    SpecBox {
        anchors.fill: parent
        padding: 16
        spacing: 12

        Placeholder {
            objectName: "status_dot_column"
            name: "•"
            Spec.min: 12
            Spec.max: 12
        }
        Placeholder {
            objectName: "status_text_column"
            name: panel.view.status_headline
            Spec.stretch: 1
        }
        Loader {
            objectName: "lan_endpoint_site"
            active: !panel.has_error
            Spec.min: ViewRules.lan_endpoint_width(panel.view.stream_only_selected)
            Spec.max: ViewRules.lan_endpoint_width(panel.view.stream_only_selected)
            sourceComponent: Placeholder {
                name: "LAN endpoint"
            }
        }
        Loader {
            objectName: "attention_card_site"
            active: panel.view.status_needs_attention
            Spec.min: 48
            Spec.max: 48
            Spec.fill: false
            height: 48
            sourceComponent: Placeholder {
                name: "restart"
            }
        }
        Loader {
            objectName: "busy_badge_site"
            active: panel.view.mapping_busy && !panel.has_error
            Spec.min: 24
            Spec.max: 24
            sourceComponent: Placeholder {
                name: "…"
            }
        }
        Loader {
            objectName: "error_card_site"
            active: panel.has_error
            Spec.min: 48
            Spec.max: 48
            Spec.fill: false
            height: 48
            sourceComponent: Placeholder {
                name: "error"
            }
        }
    }
}
