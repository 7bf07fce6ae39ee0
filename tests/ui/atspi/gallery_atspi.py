#!/usr/bin/python3
# What a screen reader finds in the controls gallery, read over AT-SPI: the gallery is shown in
# the quick-access window by zavo_ui_snapshot (on the X display and session bus the caller set
# up), and each control is checked by its role, name, value, states and actions.
#   gallery_atspi.py ZAVO_UI_SNAPSHOT GALLERY.qml OUT_DIR
import os
import subprocess
import sys

import pyatspi

from atspi_support import actions, shown, states, wait_for, walk

SKIP = 77
tool, gallery, out = sys.argv[1:4]
os.makedirs(out, exist_ok=True)
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def value_text(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def extents(node, kind=pyatspi.DESKTOP_COORDS):
    got = node.queryComponent().getExtents(kind)
    return (got.x, got.y, got.width, got.height)


def find(app, role, name):
    for node in walk(app):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


try:
    pyatspi.Registry.getDesktop(0).childCount
except Exception as error:
    print(f"SKIP: no accessibility bus: {error}")
    sys.exit(SKIP)

env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
           QT_ACCESSIBILITY="1")
window = subprocess.Popen([tool, "--gallery", gallery, "--scheme", "light", "--hold-ms",
                           "120000", "--out", os.path.join(out, "atspi-gallery.png")], env=env)
try:
    def application():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "zavo_ui_snapshot":
                return app
        return None

    app = wait_for(application)
    if app is None:
        check(False, "the window reaches the accessibility bus")
        sys.exit(1)
    if not wait_for(lambda: find(app, "push button", "Glyph 5")):
        check(False, "the gallery's controls are on the bus")
        sys.exit(1)

    # Buttons: enabled and disabled as they are; an enabled one is focusable and offers press
    # alone, a disabled one offers nothing to press.
    for name, enabled in [("Glyph 5", True), ("Disabled glyph", False), ("Back", True),
                          ("Disabled", False), ("Start", True), ("Save", False)]:
        node = find(app, "push button", name)
        check(node is not None, f"button {name!r} found")
        if node is None:
            continue
        got = states(node)
        check((pyatspi.STATE_ENABLED in got) == enabled
              and (pyatspi.STATE_SENSITIVE in got) == enabled,
              f"button {name!r} {'enabled' if enabled else 'not enabled, not sensitive'}")
        check((pyatspi.STATE_FOCUSABLE in got) == enabled,
              f"button {name!r} {'focusable' if enabled else 'not focusable'}")
        wanted = ["Press"] if enabled else []
        check(actions(node) == wanted, f"button {name!r} offers {wanted}: {actions(node)}")

    # The dialog's buttons: found by label, focusable, Press alone.
    for name in ["Cancel removing mapping group", "Confirm removing mapping group"]:
        node = find(app, "push button", name)
        check(node is not None, f"dialog button {name!r} found")
        if node is None:
            continue
        check(pyatspi.STATE_FOCUSABLE in states(node), f"dialog button {name!r} focusable")
        check(actions(node) == ["Press"], f"dialog button {name!r} offers Press alone: {actions(node)}")

    # The fields: a text input each, with its text; the disabled one not enabled.
    for name, enabled, value in [("Refresh rate", True, "27.5"), ("Diagonal", False, "")]:
        node = find(app, "text", name)
        check(node is not None, f"field {name!r} found")
        if node is None:
            continue
        got = states(node)
        check((pyatspi.STATE_ENABLED in got) == enabled
              and (pyatspi.STATE_EDITABLE in got) == enabled,
              f"field {name!r} {'enabled' if enabled else 'not enabled, not editable'}")
        check(value_text(node) == value, f"field {name!r} shows {value_text(node)!r}")

    disabled_box = find(app, "combo box", "Aspect ratio")
    check(disabled_box is not None and pyatspi.STATE_ENABLED not in states(disabled_box),
          "the disabled drop-down is not enabled")

    # The drop-down: its value, expandable; its expand action opens the list, whose rows are
    # named by their options and whose current row holds the focus.
    box = find(app, "combo box", "Orientation")
    check(box is not None, "drop-down 'Orientation' found")
    if box is not None:
        check(value_text(box) == "Portrait (clockwise)", f"its value: {value_text(box)!r}")
        check(box.description == "", f"no description: {box.description!r}")
        got = states(box)
        check(pyatspi.STATE_EXPANDABLE in got and pyatspi.STATE_EXPANDED not in got,
              "expandable, not expanded")
        names = actions(box)
        check(names == ["ShowMenu"], f"its one action expands it: {names}")
        if names:
            box.queryAction().doAction(0)
        check(wait_for(lambda: pyatspi.STATE_EXPANDED in states(box), 5) is not None,
              "expanded while the list is open")
        options = ["Landscape", "Landscape (flipped)", "Portrait (clockwise)",
                   "Portrait (counter-clockwise)"]
        rows = wait_for(lambda: [n for n in walk(app) if n.getRoleName() == "list item"], 5)
        check(rows is not None and [row.name for row in rows] == options,
              f"rows named by their options: {[row.name for row in rows or []]}")
        current = [row.name for row in rows or [] if pyatspi.STATE_FOCUSED in states(row)]
        check(current == ["Portrait (clockwise)"], f"the current row holds the focus: {current}")
        # The open list: a list named after its drop-down, drawn under it as wide as it, four
        # rows of 48 inside a 2 px border; its bounds, read in both coordinate kinds a reader
        # asks for, are those it draws.
        lists = [n for n in walk(app) if n.getRoleName() == "list" and shown(n)]
        check([n.name for n in lists] == ["Orientation"],
              f"the open list is named after its drop-down: {[n.name for n in lists]}")
        check(not [n for n in walk(app) if n.getRoleName() == "dialog" and shown(n)],
              "no dialog stands for the list")
        if lists:
            x, y, w, h = extents(box)
            drawn = (x, y + h, w, 4 * 48 + 4)
            for kind in [pyatspi.DESKTOP_COORDS, pyatspi.WINDOW_COORDS]:
                got = extents(lists[0], kind)
                check(all(abs(a - b) <= 4 for a, b in zip(got, drawn)),
                      f"the list's bounds {got} are those drawn, {drawn}")
finally:
    window.kill()
    window.wait()

sys.exit(1 if failures else 0)
