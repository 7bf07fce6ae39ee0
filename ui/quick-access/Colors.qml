// The window's colours, dark / light after the colour scheme; an unknown scheme is light.
pragma Singleton
import QtQuick
import QuickAccess

QtObject {
    readonly property bool dark: Theme.dark

    readonly property color window_background: dark ? "#2A282D" : "#F8F3F9"
    readonly property color surface: dark ? "#1C1B1F" : "#FFFBFE"
    readonly property color on_surface: dark ? "#E6E1E5" : "#1C1B1F"
    readonly property color primary: dark ? "#D0BCFF" : "#6750A4"
    readonly property color on_primary: dark ? "#371E73" : "#FFFFFF"
}
