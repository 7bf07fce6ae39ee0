// The LAN endpoint line of the run status panel: two right-aligned lines that say what the
// selected group produces. A stream-only group shows "LAN endpoint" over the address viewers
// reach its Sunshine instance at (or the instance's state while it has none), a mirror group
// its planned resolution over its planned mode. Both lines keep to one line and end in "…".
import QtQuick
import QuickAccess

BoxItem {
    id: line

    // The main view, whose copies of the window's state the line reads.
    required property Item view

    readonly property real line_width: ViewRules.lan_endpoint_width(view.stream_only_selected)

    orientation: Qt.Vertical
    alignment: BoxItem.Center
    spacing: 3
    implicitWidth: line_width

    PlainText {
        objectName: "lan_endpoint_label"
        text: ViewRules.lan_endpoint_label_text(line.view.stream_only_selected,
                                                line.view.preview_resolution_text)
        color: ViewRules.lan_endpoint_label_colour(line.view.mapping_running, Colours.dark)
        font.pixelSize: 16
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    PlainText {
        objectName: "lan_endpoint_value"
        text: ViewRules.lan_endpoint_value_text(line.view.stream_only_selected,
                                                line.view.preview_mode_text,
                                                line.view.lan_endpoint_text,
                                                line.view.sunshine_port, line.view.sunshine_state)
        color: ViewRules.lan_endpoint_value_colour(line.view.stream_only_selected,
                                                   line.view.mapping_running,
                                                   line.view.sunshine_state, Colours.dark)
        font.pixelSize: 12
        font.weight: ViewRules.lan_endpoint_value_weight(line.view.stream_only_selected,
                                                         line.view.sunshine_state)
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
