// Which field a form's check message is about, so that the field can carry it for assistive
// technology while it applies (a page shows one message for the whole form, a display row one
// for its fields). The messages are the shell's form checks; one that names no field, such as a
// mode the plan cannot reach or a failed save, belongs to none.
.pragma library

const fields = [
    ["refresh", /^Refresh rate /],
    ["width", /^(Streaming screen|Reference) width must be /],
    ["height", /^(Streaming screen|Reference) height must be /],
    ["diagonal", /^(Enter a valid diagonal in inches|Diagonal must be |Reference diagonal must be )/],
]

// `message` when it is about `field` ("refresh", "width", "height" or "diagonal"), else "".
function check_for(message, field) {
    for (const [name, pattern] of fields) {
        if (pattern.test(message))
            return name === field ? message : ""
    }
    return ""
}
