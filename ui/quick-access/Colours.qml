// The window's colours, each chosen by the colour scheme as dark ? dark value : light value; an
// unknown scheme draws as light. Roles shared by several parts come first, then those of single
// parts.
pragma Singleton
import QtQuick
import QuickAccess

QtObject {
    readonly property bool dark: Theme.dark

    // Page and surfaces.
    readonly property color window_background: dark ? "#2A282D" : "#F8F3F9"
    readonly property color page: window_background
    readonly property color surface: dark ? "#1C1B1F" : "#FFFBFE"
    readonly property color on_surface: dark ? "#E6E1E5" : "#1C1B1F"
    // The profile summary and the closed profile button.
    readonly property color container: dark ? "#1C1B1F" : "#ECE6F0"

    // Borders and state layers.
    readonly property color outline: dark ? "#938F99" : "#79747E"
    readonly property color outline_variant: dark ? "#938F99" : "#CAC4D0"
    // State layers, focused and open borders, the running status dot, the frame-rate digits.
    readonly property color strong: dark ? "#CACACA" : "#343236"

    // Status: running, failed, done.
    readonly property color primary_container: dark ? "#4F378B" : "#EADDFF"
    readonly property color on_primary_container: dark ? "#EADDFF" : "#21005D"
    // Text that marks what is active: the running headline, the current profile, its check.
    readonly property color accent: on_primary_container
    readonly property color error: dark ? "#FFB4AB" : "#BA1A1A"
    readonly property color error_container: dark ? "#93000A" : "#FFDAD6"
    readonly property color on_error_container: dark ? "#FFDAD6" : "#410002"
    readonly property color success_container: dark ? "#173824" : "#D5F5DF"
    readonly property color on_success_container: dark ? "#8FDAA5" : "#155C2D"

    // The palette of the filled and tonal action buttons, before the system accent.
    readonly property color primary: dark ? "#D0BCFF" : "#6750A4"
    readonly property color on_primary: dark ? "#371E73" : "#FFFFFF"
    readonly property color secondary_container: dark ? "#4A4458" : "#E8DEF8"
    readonly property color on_secondary_container: dark ? "#E8DEF8" : "#1E192B"

    // The same two fills under the system accent, where the platform reports one: each keeps
    // its lightness and takes the accent's hue and chroma.
    readonly property color primary_accented: accented(primary)
    readonly property color secondary_container_accented: accented(secondary_container)

    // The busy indicator's rail; the light value is #E7E0EC with its HSV value divided by 1.2.
    readonly property color busy_rail: dark ? "#49454F" : "#C1BBC5"
    // The group tile's number badge text.
    readonly property color badge_text: dark ? "#343236" : "#FFFFFF"

    function accented(palette_colour: color): color {
        return Theme.has_accent ? ViewRules.adjust_to_accent(palette_colour, Theme.accent)
                                : palette_colour
    }
}
