// The one rule by which a focused button of the window reacts to the keyboard: Return, Enter
// or a single space activates it, whatever the modifiers and also when auto-repeated; every
// other key passes on to the enclosing items. Qt reports Return's text as "\r", so Return and
// Enter are told by their key codes and Space by its text.
.pragma library

function isActivation(event) {
    return event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.text === " "
}

function isEscape(event) {
    return event.key === Qt.Key_Escape
}

// Whether `item` is `area` or lies inside it (a plain item's own activeFocus is only ever its
// own).
function holds(area, item) {
    for (let up = item; up; up = up.parent) {
        if (up === area)
            return true
    }
    return false
}

// A focus scope's key-press handler: `activate` runs for an activation key, which is accepted;
// any other key is left for the parents.
function handle(event, activate) {
    if (isActivation(event)) {
        event.accepted = true
        activate()
    } else {
        event.accepted = false
    }
}
