// The window's transition curves, as `Easing.Bezier` curves ([x1, y1, x2, y2, 1, 1]), and their
// durations in milliseconds.
.pragma library

// Ease-in-out: state layers, colour changes, the drop-down field's background.
var standard = [0.42, 0, 0.58, 1, 1, 1]
// Overlays that move or fade in: the profile panel and dialog.
var emphasized = [0.05, 0.7, 0.1, 1, 1, 1]
// The profile save indicator's cross-fade.
var fade = [0.2, 0, 0, 1, 1, 1]
// The label colour of a page button.
var label = [0.25, 0.1, 0.25, 1, 1, 1]

var state_layer_ms = 100
var field_background_ms = 120
var colour_ms = 150
var label_colour_ms = 250
// The profiles menu's fade and slide, the profile dialog's slide and its fade.
var menu_ms = 180
var dialog_slide_ms = 220
var dialog_fade_ms = 150
