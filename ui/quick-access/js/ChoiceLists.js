// The fixed option lists of the window's geometry choices. Their order is part of what a stored
// index means, so entries are only ever appended by a format change, never reordered.
.pragma library

var orientation_choices = ["Landscape", "Landscape (flipped)", "Portrait (clockwise)",
                             "Portrait (counter-clockwise)"]
var aspect_ratio_choices = ["16:9", "16:10", "3:2", "4:3", "21:9", "32:9"]
var sizing_strategy_choices = ["Physical", "Rounded", "Integer"]
// A display row's aspect preset: the display's own ratio first, then the presets.
var display_aspect_choices = ["Native"].concat(aspect_ratio_choices)
