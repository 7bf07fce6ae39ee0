// The busy badge of the run status panel: a 24 × 20 rail centred in its cell, through which a
// bar as wide as the rail sweeps from hidden left to hidden right every two seconds while a
// start or stop is in progress.
import QtQuick
import QuickAccess

Item {
    id: badge

    Rectangle {
        id: rail
        objectName: "busy_indicator"
        x: 0
        y: (badge.height - 20) / 2
        width: 24
        height: 20
        clip: true
        color: Colours.busy_rail
        // An indeterminate progress bar: a range of 0 to 1 and no value.
        readonly property real from: 0
        readonly property real to: 1
        readonly property var value: undefined
        Accessible.role: Accessible.ProgressBar
        Accessible.name: ""

        Rectangle {
            objectName: "busy_indicator_bar"
            width: 24
            height: 20
            color: Colours.primary_accented
            // The bar's x is (t mod 2000) · 24 / 1000 − 24 on the animation clock.
            NumberAnimation on x {
                from: -24
                to: 24
                duration: 2000
                loops: Animation.Infinite
            }
        }
    }
}
