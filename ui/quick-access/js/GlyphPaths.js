// The window's path glyphs: filled outlines in a 24 × 24 view box, each sub-path closed back
// to its start. The outlines of add, refresh, tune, edit, more, check and folder, the two
// chevrons (expand less and expand more) and the bin (delete outline) are the Material Design icons of those names
// (Copyright Google LLC, Apache License 2.0; see MATERIAL-ICONS-NOTICE beside this file),
// written out in absolute commands. The grid, the
// close mark and the gear are ours.
.pragma library

var outlines = {
    "add": "M 19 13 L 13 13 L 13 19 L 11 19 L 11 13 L 5 13 L 5 11 L 11 11 L 11 5 L 13 5 "
           + "L 13 11 L 19 11 L 19 13 Z",
    "refresh": "M 17.65 6.35 C 16.2 4.9 14.21 4 12 4 C 7.58 4 4.01 7.58 4.01 12 "
               + "C 4.01 16.42 7.58 20 12 20 C 15.73 20 18.84 17.45 19.73 14 L 17.65 14 "
               + "C 16.83 16.33 14.61 18 12 18 C 8.69 18 6 15.31 6 12 C 6 8.69 8.69 6 12 6 "
               + "C 13.66 6 15.14 6.69 16.22 7.78 L 13 11 L 20 11 L 20 4 L 17.65 6.35 Z",
    "tune": "M 3 17 L 3 19 L 9 19 L 9 17 L 3 17 Z "
            + "M 3 5 L 3 7 L 13 7 L 13 5 L 3 5 Z "
            + "M 13 21 L 13 19 L 21 19 L 21 17 L 13 17 L 13 15 L 11 15 L 11 21 L 13 21 Z "
            + "M 7 9 L 7 11 L 3 11 L 3 13 L 7 13 L 7 15 L 9 15 L 9 9 L 7 9 Z "
            + "M 21 13 L 21 11 L 11 11 L 11 13 L 21 13 Z "
            + "M 15 9 L 17 9 L 17 7 L 21 7 L 21 5 L 17 5 L 17 3 L 15 3 L 15 9 Z",
    "edit": "M 3 17.25 L 3 21 L 6.75 21 L 17.81 9.94 L 14.06 6.19 L 3 17.25 Z "
            + "M 20.71 7.04 C 21.1 6.65 21.1 6.02 20.71 5.63 L 18.37 3.29 "
            + "C 17.98 2.9 17.35 2.9 16.96 3.29 L 15.13 5.12 L 18.88 8.87 L 20.71 7.04 Z",
    "more": "M 6 10 C 4.9 10 4 10.9 4 12 C 4 13.1 4.9 14 6 14 C 7.1 14 8 13.1 8 12 "
            + "C 8 10.9 7.1 10 6 10 Z "
            + "M 18 10 C 16.9 10 16 10.9 16 12 C 16 13.1 16.9 14 18 14 C 19.1 14 20 13.1 20 12 "
            + "C 20 10.9 19.1 10 18 10 Z "
            + "M 12 10 C 10.9 10 10 10.9 10 12 C 10 13.1 10.9 14 12 14 C 13.1 14 14 13.1 14 12 "
            + "C 14 10.9 13.1 10 12 10 Z",
    "grid": "M 19 3 L 5 3 C 3.9 3 3 3.9 3 5 L 3 19 C 3 20.1 3.9 21 5 21 L 19 21 "
            + "C 20.1 21 21 20.1 21 19 L 21 5 C 21 3.9 20.1 3 19 3 Z "
            + "M 19 19 L 5 19 L 5 5 L 19 5 L 19 19 Z "
            + "M 7 7 L 17 7 L 17 11 L 7 11 L 7 7 Z "
            + "M 7 13 L 9 13 L 9 15 L 7 15 L 7 13 Z M 11 13 L 13 13 L 13 15 L 11 15 L 11 13 Z "
            + "M 15 13 L 17 13 L 17 15 L 15 15 L 15 13 Z M 7 17 L 9 17 L 9 19 L 7 19 L 7 17 Z "
            + "M 11 17 L 13 17 L 13 19 L 11 19 L 11 17 Z M 15 17 L 17 17 L 17 19 L 15 19 L 15 17 Z",
    "check": "M 9 16.17 L 4.83 12 L 3.41 13.41 L 9 19 L 21 7 L 19.59 5.59 L 9 16.17 Z",
    "folder": "M 10 4 L 4 4 C 2.9 4 2.01 4.9 2.01 6 L 2 18 C 2 19.1 2.9 20 4 20 L 20 20 "
              + "C 21.1 20 22 19.1 22 18 L 22 8 C 22 6.9 21.1 6 20 6 L 12 6 L 10 4 Z",
    // The profile selector's chevron: up while the profiles menu is open, down while closed.
    "chevron_up": "M7.41 15.41L12 10.83L16.59 15.41L18 14L12 8L6 14Z",
    "chevron_down": "M7.41 8.59L12 13.17L16.59 8.59L18 10L12 16L6 10Z",
    // The remove control of a group tile.
    "close": "M 18.3 5.71 L 12 12 L 5.7 5.71 L 4.29 7.12 L 10.59 13.41 L 4.29 19.71 "
             + "L 5.7 21.12 L 12 14.83 L 18.3 21.12 L 19.71 19.71 L 13.41 13.41 "
             + "L 19.71 7.12 L 18.3 5.71 Z",
    // The display settings button: a six-toothed rim around (13, 12) with a round hole that
    // winds the other way.
    "gear": "M 19.43 12.98 C 19.47 12.66 19.5 12.34 19.5 12 C 19.5 11.66 19.47 11.34 19.42 11.02 "
            + "L 21.54 9.37 L 19.54 5.91 L 17.04 6.92 C 16.54 6.52 16 6.18 15.4 5.93 L 15 3.27 "
            + "L 11 3.27 L 10.6 5.93 C 10 6.18 9.45 6.53 8.96 6.92 L 6.46 5.91 L 4.46 9.37 "
            + "L 6.58 11.02 C 6.53 11.34 6.5 11.67 6.5 12 C 6.5 12.33 6.53 12.66 6.58 12.98 "
            + "L 4.46 14.63 L 6.46 18.09 L 8.96 17.08 C 9.45 17.47 10 17.82 10.6 18.07 "
            + "L 11 20.73 L 15 20.73 L 15.4 18.07 C 16 17.82 16.54 17.48 17.04 17.08 "
            + "L 19.54 18.09 L 21.54 14.63 L 19.43 12.98 Z "
            + "M 13 15.5 C 11.07 15.5 9.5 13.93 9.5 12 C 9.5 10.07 11.07 8.5 13 8.5 "
            + "C 14.93 8.5 16.5 10.07 16.5 12 C 16.5 13.93 14.93 15.5 13 15.5 Z",
    // A profile row's delete control (its rename control draws "edit"): the body, its opening
    // wound the other way so it stays open, and the lid.
    "bin": "M 6 19 C 6 20.1 6.9 21 8 21 L 16 21 C 17.1 21 18 20.1 18 19 L 18 7 L 6 7 L 6 19 Z "
           + "M 8 9 L 16 9 L 16 19 L 8 19 L 8 9 Z "
           + "M 15.5 4 L 14.5 3 L 9.5 3 L 8.5 4 L 5 4 L 5 6 L 19 6 L 19 4 L 15.5 4 Z",
}

// The kinds an icon slot chooses among, by its `icon` number.
var slot_kinds = ["add", "refresh", "tune", "edit", "more", "grid"]

// The side of a glyph's square item: the plus and the 20-pixel family, the close glyph and the
// chevrons 18, the rest 22.
function item_size(kind) {
    if (kind === "close" || kind === "chevron_up" || kind === "chevron_down")
        return 18
    return kind === "add" || kind === "check" || kind === "folder" || kind === "bin" ? 20 : 22
}
