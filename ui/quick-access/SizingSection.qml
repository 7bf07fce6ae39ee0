// The shared reference and sizing block: a 20-high caption row over the 48-high controls row,
// 4 apart. Captions: "Shared reference" with the manual reference card beside it while that
// card exists, "Sizing", and an empty 48-wide cell over the rendering-settings button. The two
// drop-downs show the window's `reference_choice_index` and `sizing_strategy_index`, and a pick
// writes the window's value, when the pick moves it, before its callback, as the target screen
// drop-down does its index.
import QtQuick
import QuickAccess
import "js/ChoiceLists.js" as ChoiceLists

BoxItem {
    id: section

    // The main view, whose copies of the window's state the section reads and whose callbacks
    // it raises.
    required property Item view

    orientation: Qt.Vertical
    spacing: 4

    BoxItem {
        objectName: "caption_row"
        spacing: 8
        BoxCell.min: 20
        BoxCell.max: 20

        BoxItem {
            objectName: "reference_caption_cell"
            BoxCell.stretch: 1

            PlainText {
                objectName: "reference_caption"
                text: "Shared reference"
                font.pixelSize: 14
                font.weight: Font.Medium
                verticalAlignment: Text.AlignBottom
                elide: Text.ElideRight
                BoxCell.stretch: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Loader {
                objectName: "manual_reference_card_site"
                active: section.view.manual_reference_selected
                BoxCell.min: 24
                BoxCell.max: 24
                BoxCell.fill: false
                height: 24
                // Opens the manual reference page; without the geometry inputs, or while a
                // mapping runs or changes, it stays inert.
                sourceComponent: IconButton {
                    objectName: "manual_reference_card"
                    width: 24
                    height: 24
                    framed: false
                    icon: 3
                    label: "Configure manual reference display"
                    enabled: section.view.geometry_inputs_ready && section.view.edits_allowed
                    onClicked: section.view.open_manual_reference_page()
                }
            }
        }
        PlainText {
            objectName: "sizing_caption"
            text: "Sizing"
            font.pixelSize: 14
            font.weight: Font.Medium
            verticalAlignment: Text.AlignBottom
            BoxCell.min: 144
            BoxCell.max: 144
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            objectName: "rendering_column_spacer"
            BoxCell.min: 48
            BoxCell.max: 48
        }
    }
    BoxItem {
        objectName: "controls_row"
        spacing: 8
        BoxCell.min: 48
        BoxCell.max: 48

        DropDownBox {
            objectName: "reference_drop_down"
            BoxCell.stretch: 1
            label: "Shared reference display"
            model: section.view.reference_choice_details
            field_model: section.view.reference_choices
            enabled: section.view.edits_allowed && section.view.reference_choice_details.length > 0
            current_index: section.view.reference_choice_index
            onSelected: (index) => {
                const win = section.view.win
                if (win && win.reference_choice_index !== index)
                    win.reference_choice_index = index
                section.view.mapping_choice_changed()
            }
        }
        DropDownBox {
            objectName: "sizing_drop_down"
            BoxCell.min: 144
            BoxCell.max: 144
            label: "Virtual display sizing strategy"
            model: ChoiceLists.sizing_strategy_choices
            enabled: section.view.edits_allowed
            current_index: section.view.sizing_strategy_index
            onSelected: (index) => {
                const win = section.view.win
                if (win && win.sizing_strategy_index !== index)
                    win.sizing_strategy_index = index
                section.view.manual_reference_edited()
            }
        }
        // The rendering column keeps its 48 while a stream-only target hides the button.
        Item {
            objectName: "rendering_cell"
            BoxCell.min: 48
            BoxCell.max: 48

            IconButton {
                objectName: "rendering_button"
                width: 48
                height: 48
                visible: !section.view.stream_only_selected
                icon: 2
                label: "Rendering settings"
                enabled: section.view.edits_allowed
                onClicked: section.view.open_rendering_page()
            }
        }
    }
}
