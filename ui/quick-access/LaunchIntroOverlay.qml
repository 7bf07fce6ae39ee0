// The launch intro overlay, the window's last child, above the page and the dialog. While
// `launch_intro_visible` it covers the window with a panel that plays the shell's steps
// (`launch_intro_step`, 0 to 17; a negative step shows as 0): the four-square logo slides
// aside and darkens mark by mark, the letters "A" then "Z" slide in from the left and jolt,
// and from step 17 the whole panel fades out. Each change eases into its new value. Its two
// buttons work throughout, also while faded out; the panel itself takes no pointer input, so a
// click anywhere else reaches what lies below.
import QtQuick
import QtQuick.Shapes
import QuickAccess
import "js/Motion.js" as Motion

Rectangle {
    id: overlay
    objectName: "LaunchIntroOverlay"

    required property QuickAccessWindowQt win

    readonly property int step: win ? win.launch_intro_step : 0

    // The window's two actions; their handlers are the window's own.
    function dismiss() { if (win) win.intro_dismiss_clicked() }
    function star() { if (win) win.intro_star_clicked() }

    width: ViewRules.window_width
    height: ViewRules.window_height
    color: Colours.page
    clip: true
    visible: win ? win.launch_intro_visible : false
    opacity: step <= 16 ? 1 : 0
    Behavior on opacity {
        NumberAnimation {
            duration: 240
            easing.type: Easing.Bezier
            easing.bezierCurve: Motion.standard
        }
    }

    Item {
        objectName: "intro_logo"
        x: overlay.step <= 0 ? 124 : 188
        y: 192
        width: 136
        height: 136
        Behavior on x {
            NumberAnimation {
                duration: 460
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.2, 0, 0, 1, 1, 1]
            }
        }

        Rectangle { x: 0; y: 0; width: 64; height: 64; color: "#F25022" }
        Rectangle { x: 72; y: 0; width: 64; height: 64; color: "#7FBA00" }
        Rectangle { x: 0; y: 72; width: 64; height: 64; color: "#00A4EF" }
        Rectangle { x: 72; y: 72; width: 64; height: 64; color: "#FFB900" }

        Item {
            objectName: "intro_marks"
            width: 136
            height: 136
            visible: overlay.step >= 1
            opacity: Math.min(Math.max(overlay.step, 0), 16) / 16
            Behavior on opacity {
                NumberAnimation {
                    duration: 150
                    easing.type: Easing.Linear
                }
            }

            Rectangle { x: 64; y: 0; width: 8; height: 136; color: "#050505" }
            Rectangle { x: 0; y: 64; width: 136; height: 8; color: "#050505" }
            Shape {
                width: 136
                height: 136
                ShapePath {
                    fillColor: "#050505"
                    strokeColor: "transparent"
                    strokeWidth: 0
                    PathPolyline {
                        path: [Qt.point(26, 0), Qt.point(39, 0), Qt.point(32, 48),
                               Qt.point(26, 0)]
                    }
                }
                ShapePath {
                    fillColor: "#050505"
                    strokeColor: "transparent"
                    strokeWidth: 0
                    PathPolyline {
                        path: [Qt.point(22, 72), Qt.point(32, 121), Qt.point(32, 136),
                               Qt.point(22, 136), Qt.point(22, 72)]
                    }
                }
                ShapePath {
                    fillColor: "#050505"
                    strokeColor: "transparent"
                    strokeWidth: 0
                    PathPolyline {
                        path: [Qt.point(42, 72), Qt.point(42, 136), Qt.point(32, 136),
                               Qt.point(32, 121), Qt.point(42, 72)]
                    }
                }
                ShapePath {
                    fillColor: "#050505"
                    strokeColor: "transparent"
                    strokeWidth: 0
                    PathPolyline {
                        path: [Qt.point(102, 24), Qt.point(109, 24), Qt.point(109, 48),
                               Qt.point(136, 48), Qt.point(136, 57), Qt.point(102, 57),
                               Qt.point(102, 24)]
                    }
                }
                ShapePath {
                    fillColor: "#050505"
                    strokeColor: "transparent"
                    strokeWidth: 0
                    PathPolyline {
                        path: [Qt.point(72, 80), Qt.point(108, 80), Qt.point(108, 128),
                               Qt.point(101, 128), Qt.point(101, 89), Qt.point(72, 89),
                               Qt.point(72, 80)]
                    }
                }
            }
        }
    }

    // A letter's slot slides in and fades in at its arrival step; the letter inside it jolts
    // at the two steps after: to (4, jolt_y), then to (-2, -jolt_y), then back to (0, 0).
    component LetterSlot: Item {
        id: slot
        property int arrival
        property real rest_x
        property int slide_ms
        property string glyph
        property real jolt_y
        readonly property bool arrived: overlay.step >= arrival
        y: 212
        width: 60
        height: 96
        x: arrived ? rest_x : -96
        opacity: arrived ? 1 : 0
        Behavior on x {
            NumberAnimation {
                duration: slot.slide_ms
                easing.type: Easing.Bezier
                easing.bezierCurve: Motion.emphasized
            }
        }
        Behavior on opacity {
            NumberAnimation {
                duration: 80
                easing.type: Easing.Linear
            }
        }

        IntroLetter {
            glyph: slot.glyph
            x: overlay.step === slot.arrival + 1 ? 4 : overlay.step === slot.arrival + 2 ? -2 : 0
            y: overlay.step === slot.arrival + 1 ? slot.jolt_y
             : overlay.step === slot.arrival + 2 ? -slot.jolt_y : 0
            Behavior on x {
                NumberAnimation {
                    duration: 90
                    easing.type: Easing.Bezier
                    easing.bezierCurve: Motion.standard
                }
            }
            Behavior on y {
                NumberAnimation {
                    duration: 90
                    easing.type: Easing.Bezier
                    easing.bezierCurve: Motion.standard
                }
            }
        }
    }

    LetterSlot {
        objectName: "intro_first_slot"
        arrival: 5
        rest_x: 112
        slide_ms: 260
        glyph: "A"
        jolt_y: -1
    }
    LetterSlot {
        objectName: "intro_second_slot"
        arrival: 7
        rest_x: 52
        slide_ms: 250
        glyph: "Z"
        jolt_y: 1
    }

    IntroActionButton {
        objectName: "intro_dismiss_button"
        x: 16
        y: 352
        width: 352
        height: 56
        text: "Please never show me this logo again, thank you."
        onClicked: overlay.dismiss()
    }
    IntroActionButton {
        objectName: "intro_star_button"
        x: 16
        y: 420
        width: 352
        height: 104
        accent: true
        text: "What a beautiful design! I will give this project a star\non its code-hosting site, at once."
        onClicked: overlay.star()
    }
}
