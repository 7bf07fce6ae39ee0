#!/usr/bin/python3
# A user who has only the keyboard and a screen reader runs the tray's window through its
# everyday tasks, in each colour scheme: open it; add a group, select group 2 and remove it
# through its dialog; create a profile, switch to it, rename it and delete it; open each page
# and come back; and save while another process holds the profile store's lock. Keys go in by
# xdotool as a user types them; what the screen reader would say is read over AT-SPI after each
# step: some named object has the focus, a dialog keeps Tab among its own buttons and Escape
# closes only it, and a failure's card takes the focus with its text. Each scheme runs on an X
# display and session bus of its own; the transcript of what was heard goes to
# OUT_DIR/walk-SCHEME.txt.
# With --dialogs it goes through the five dialogs instead (remove; profile create, rename,
# switch while a mapping runs, delete), each closed every way: focus in on open, Tab and
# Shift+Tab inside, Escape cancels and leaves the window shown, Return on Cancel activates
# Cancel alone, Space on the confirmation confirms, and the focus back where it belongs.
# With --checks it reads the form checks beside their fields instead (field_checks).
#   walk_atspi.py ZAVO_TRAY LOCK_HOLDER OUT_DIR [--dialogs|--checks]
#                 [--scheme dark|light|dialogs|checks]
import os
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

from atspi_support import (QT_ON_THE_BUS, application, check, each_on_its_own_display, finish,
                           focused as focused_nodes, give_keys, key, require_bus, shown,
                           states as states_of, wait_for, walk, window_ids)

tray, lock_holder, out = sys.argv[1:4]
os.makedirs(out, exist_ok=True)
transcript = []


# What a screen reader says of the object that has the focus: its name, its role, its
# description, and the states it reads out.
def heard(node):
    got = states_of(node)
    parts = [node.name, node.getRoleName()]
    if node.description:
        parts.append(node.description)
    if pyatspi.STATE_EXPANDABLE in got:
        parts.append("expanded" if pyatspi.STATE_EXPANDED in got else "collapsed")
    if pyatspi.STATE_CHECKABLE in got:
        parts.append("checked" if pyatspi.STATE_CHECKED in got else "not checked")
    return ", ".join(parts)


def find(app, role, name=None, starts=None):
    for node in walk(app):
        if node.getRoleName() == role and shown(node) and (
                (name is not None and node.name == name)
                or (starts is not None and node.name.startswith(starts))):
            return node
    return None


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=False)


class Walk:
    def __init__(self, app, window):
        self.app = app
        self.window = window

    # The one focused object, once the focus has settled on one that `accepts` (a name, a name's
    # start, or any named object); None when none did within the time.
    def focus(self, accepts=None, seconds=6.0):
        def probe():
            now = focused_nodes(self.app)
            if len(now) != 1 or not now[0].name:
                return None
            if accepts is None or (callable(accepts) and accepts(now[0])) or (
                    isinstance(accepts, str) and (now[0].name == accepts
                                                  or now[0].name.startswith(accepts))):
                return now[0]
            return None
        return wait_for(probe, seconds, 0.05)

    def hear(self, step, accepts=None, seconds=6.0):
        node = self.focus(accepts, seconds)
        now = focused_nodes(self.app)
        said = heard(node) if node else "(nothing: " + ", ".join(heard(n) for n in now) + ")"
        transcript.append(f"{step}: {said}")
        wanted = accepts if isinstance(accepts, str) else "the object expected"
        check(node is not None, f"{step}: the focus is on {wanted or 'a named object'}: {said}")
        return node

    # Tab (or Shift+Tab) until the focus is on `name`; each stop is heard.
    def tab_to(self, step, name, backwards=False, limit=30):
        for _ in range(limit):
            node = self.focus(None, 2.0)
            if node is not None and (node.name == name or node.name.startswith(name)):
                return self.hear(step, name)
            key("shift+Tab" if backwards else "Tab")
            time.sleep(0.15)
        return self.hear(step, name)

    def press(self, step, name, accepts=None, seconds=6.0):
        key(name)
        return self.hear(f"{step} ({name})", accepts, seconds)

    def window_shown(self):
        return window_ids(self.window.pid, visible=True) != []

    def gone(self, role, name, seconds=5.0):
        return wait_for(lambda: find(self.app, role, name) is None, seconds) is not None


def exists(app, role, starts):
    return any(n.getRoleName() == role and n.name.startswith(starts) for n in walk(app))


# A profile operation (or the restart a switch brings) keeps the selector off until it ends.
def selector_ready(app):
    def probe():
        node = find(app, "push button", starts="Configuration profiles")
        return node is not None and pyatspi.STATE_FOCUSABLE in states_of(node)
    check(wait_for(probe, 20) is not None, "the profile selector takes the keys again")


def current_profile(app):
    node = find(app, "push button", starts="Configuration profiles, current ")
    return node.name[len("Configuration profiles, current "):] if node else None


# One dialog, through each way it closes: its opening (the keys that open it from the main
# view), its title, its stops in Tab order from Cancel, what readies its confirmation (a name),
# where the focus goes back to when it is cancelled and when it is confirmed, and whether its
# confirmation has happened.
def dialog_case(w, what, opening, title, stops, ready, back, confirmed_back, done):
    app = w.app

    def open_it(step):
        opening(f"{what}: {step}")
        w.hear(f"{what}: {step}: focus in on open", stops[0])
        check(any(n.getRoleName() == "dialog" and n.name.startswith(title) and shown(n)
                  for n in walk(app)), f"{what}: a dialog named {title!r} shows")

    open_it("open")
    for stop in stops[1:] + stops[:1]:
        w.press(f"{what}: Tab stays inside", "Tab", stop)
    w.press(f"{what}: Shift+Tab stays inside", "shift+Tab", stops[-1])
    w.press(f"{what}: back to Cancel", "Tab", stops[0])
    w.press(f"{what}: Escape cancels", "Escape", back)
    check(w.window_shown(), f"{what}: the window stays shown after Escape")
    check(not any(n.getRoleName() == "dialog" and shown(n) for n in walk(app)),
          f"{what}: Escape closed the dialog")
    check(not done(), f"{what}: Escape did nothing else")

    open_it("open again")
    w.press(f"{what}: Return on Cancel", "Return", back)
    check(not done(), f"{what}: Return activated Cancel alone")

    open_it("open to confirm")
    ready(what)
    w.tab_to(f"{what}: to confirm", stops[1])
    w.press(f"{what}: Space on confirm", "space", confirmed_back, 10.0)
    check(wait_for(done, 10) is not None, f"{what}: Space activated the confirmation")


def dialog_table(w):
    app = w.app

    def from_menu(row):
        def opening(step):
            selector_ready(app)
            w.tab_to(step, "Configuration profiles")
            w.press(step + ": open the menu", "Return",
                    lambda n: n.name.startswith(("Current profile", "Switch to profile")))
            w.tab_to(step, row)
            key("Return")
        return opening

    def named(name):
        def ready(what):
            w.press(f"{what}: to the name", "shift+Tab", lambda n: n.getRoleName() == "text")
            key("ctrl+a")
            type_text(name)
            w.press(f"{what}: back to Cancel", "Tab", "Cancel")
        return ready

    def nothing(what):
        pass

    w.tab_to("table: to Add", "Add mapping group")
    w.press("table: add a group", "space", "Add mapping group")

    def remove_opening(step):
        w.tab_to(step, "Remove mapping group 2", backwards=True)
        key("Return")

    # (what, opening, title, stops, ready, back, confirmed back, done)
    cases = [
        ("remove", remove_opening, "Remove mapping group?",
         ["Cancel removing mapping group", "Confirm removing mapping group"], nothing,
         "Remove mapping group 2", "Add mapping group",
         lambda: not exists(app, "push button", "Open mapping group 2")),
        ("create", from_menu("New profile"), "New profile",
         ["Cancel", "Create", "New profile name"], named("Table"), "Configuration profiles",
         "Configuration profiles", lambda: current_profile(app) == "Table"),
        ("rename", from_menu("Rename profile Table"), "Rename",
         ["Cancel", "Rename", "Renamed profile name"], named("Tabled"), "Configuration profiles",
         "Configuration profiles", lambda: current_profile(app) == "Tabled"),
    ]
    for case in cases:
        dialog_case(w, *case)

    # Switching while a mapping runs asks first; once the mapping runs again, the profile left
    # behind goes.
    w.tab_to("table: to Start", "Start mapping")
    w.press("table: start", "Return", "Stop mapping", 20.0)
    dialog_case(w, "switch", from_menu("Switch to profile default"), "Switch",
                ["Cancel", "Switch & restart"], nothing, "Configuration profiles",
                "Configuration profiles", lambda: current_profile(app) == "default")

    def restarted():
        node = find(app, "push button", starts="Stop mapping")
        return node is not None and pyatspi.STATE_ENABLED in states_of(node)
    check(wait_for(restarted, 20) is not None, "the mapping runs again after the switch")
    time.sleep(1.0)
    dialog_case(w, "delete", from_menu("Delete profile Tabled"), "Delete",
                ["Cancel", "Delete"], nothing, "Configuration profiles", "Configuration profiles",
                lambda: not exists(app, "push button", "Delete profile Tabled"))


# The field checks, each beside its field: a user types a value the check refuses and one it
# takes, and the field's description, as the screen reader reads it with the focus on the
# field, is the check's message while it applies and what it was before once it no longer does.
def field_checks(w):
    app = w.app

    def entry(text):
        key("ctrl+a")
        if text:
            type_text(text)
        else:
            key("BackSpace")

    def described(field, wanted):
        node = wait_for(lambda: (lambda f: f if f and f.description == wanted else None)(
            find(app, "text", starts=field)), 5)
        said = heard(node or find(app, "text", starts=field))
        transcript.append(f"{field}: {said}")
        return check(node is not None, f"{field!r} is described {wanted!r}: {said}")

    def table(rows):
        for field, refused, message, taken in rows:
            w.tab_to(f"to {field}", field)
            before = find(app, "text", starts=field).description
            entry(refused)
            described(field, message)
            entry(taken)
            described(field, before)

    def page(opener, pane, back, rows):
        w.tab_to(f"to {opener}", opener)
        w.press(f"open {pane}", "Return", pane)
        table(rows)
        w.tab_to(f"{pane}: to Back", back)
        w.press(f"{pane}: back", "Return", "Display mapping")

    page("Configure displays", "Displays", "Back to mapping group", [
        ("Sim Display 27 diagonal in inches", "0.1",
         "Diagonal must be between 0.4 and 393.7 inches", "27"),
        ("Sim Display 27 refresh rate in hertz", "0", "Refresh rate must be a positive number", ""),
    ])

    # A page opened by the button that a drop-down's last choice offers.
    def open_by_choice(choice, what, opener, pane):
        w.tab_to(f"to the {choice}", choice)
        for _ in range(4):
            key("Down")
        check(wait_for(lambda: find(app, "push button", opener), 5) is not None, what)
        w.tab_to(f"to {opener}", opener)
        w.press(f"open {pane}", "Return", pane)

    # The manual reference page: its checks stand once the three measurements are typed.
    open_by_choice("Shared reference display", "the reference is manual",
                   "Configure manual reference display", "Manual reference")
    for field, text in [("Reference display width in pixels", "2560"),
                        ("Reference display height in pixels", "1440"),
                        ("Reference display diagonal in inches", "27")]:
        w.tab_to(f"to {field}", field)
        entry(text)
    table([
        ("Reference display diagonal in inches", "0.1",
         "Reference diagonal must be between 0.4 and 393.7 inches", "27"),
    ])
    w.tab_to("Manual reference: to Back", "Back to quick access")
    w.press("Manual reference: back", "Return", "Display mapping")

    # The streaming screen's page, for a stream-only group: its form's one message is carried
    # by the field it is about (an empty diagonal is refused as well), and by no other field.
    open_by_choice("Target screen", "the group is stream-only", "Configure stream-only screen",
                   "Streaming screen")
    described("Streaming screen diagonal in inches", "Enter a valid diagonal in inches")
    described("Streaming screen refresh rate in hertz", "Refresh Hz")
    w.tab_to("to the diagonal", "Streaming screen diagonal in inches")
    entry("27")
    described("Streaming screen diagonal in inches", "Diagonal in")
    table([
        ("Streaming screen diagonal in inches", "0.1",
         "Diagonal must be between 0.4 and 393.7 inches", "27"),
        ("Streaming screen refresh rate in hertz", "0", "Refresh rate must be a positive number",
         "60"),
        ("Streaming screen width in pixels", "", "Streaming screen width must be a positive whole "
         "number", "3840"),
    ])
    w.press("Streaming screen: back", "Escape", lambda n: n.name != "Streaming screen")

    # The profile name: Create with no name keeps the dialog open with the check under the
    # field; typing a name clears it.
    selector_ready(app)
    w.tab_to("to the profile selector", "Configuration profiles")
    w.press("open the menu", "Return",
            lambda n: n.name.startswith(("Current profile", "Switch to profile")))
    w.tab_to("to New profile", "New profile")
    w.press("New profile", "Return", "Cancel")
    described("New profile name", "Profile name")
    w.press("to Create", "Tab", "Create")
    w.press("Create with no name", "Return", "Create")
    described("New profile name", "Enter a profile name")
    w.press("to the name", "Tab", "New profile name")
    type_text("W")
    described("New profile name", "Profile name")
    w.press("cancel", "Escape", "Configuration profiles")


def run_scheme(scheme):
    home = tempfile.mkdtemp(prefix="zavo-walk-")
    env = dict(os.environ, **QT_ON_THE_BUS, LOCALAPPDATA=os.path.join(home, "local"),
               ZAVO_TEST_RUNTIME_FOLDER=os.path.join(home, "run"),
               ZAVO_SIM_APPEARANCE=scheme if scheme in ("dark", "light") else "light")
    os.makedirs(env["LOCALAPPDATA"], exist_ok=True)
    # The runtime folder holds the named objects, in a folder only this user may enter.
    os.makedirs(env["ZAVO_TEST_RUNTIME_FOLDER"], exist_ok=True)
    os.chmod(env["ZAVO_TEST_RUNTIME_FOLDER"], 0o700)
    window = subprocess.Popen([tray, "--open"], env=env, stdout=subprocess.DEVNULL)
    holder = None
    try:
        app = wait_for(lambda: application(window.pid))
        if not check(app is not None, "the window reaches the accessibility bus"):
            return
        if not check(give_keys(window.pid, visible=True), "the window is on the display"):
            return
        w = Walk(app, window)

        # Open: once the launch intro has gone, the main view's pane holds the focus.
        w.hear("open", "Display mapping", 20.0)
        if scheme == "dialogs":
            dialog_table(w)
            return
        if scheme == "checks":
            field_checks(w)
            return

        # Groups: add one, select group 2, remove it through its dialog.
        w.tab_to("to Add", "Add mapping group")
        w.press("add a group", "space", "Add mapping group")
        check(wait_for(lambda: find(app, "push button", starts="Open mapping group 2"), 5)
              is not None, "group 2 is in the strip")
        w.tab_to("to group 2", "Open mapping group 2", backwards=True)
        w.press("select group 2", "space", "Open mapping group 2")
        w.tab_to("to its remove control", "Remove mapping group 2")
        w.press("ask to remove it", "Return", "Cancel removing mapping group")
        check(find(app, "dialog", "Remove mapping group?") is not None,
              "the remove dialog is a dialog named by its title")
        w.press("in the dialog", "Tab", "Confirm removing mapping group")
        w.press("in the dialog", "Tab", "Cancel removing mapping group")
        w.press("in the dialog", "shift+Tab", "Confirm removing mapping group")
        w.press("cancel", "Escape", "Remove mapping group 2")
        check(w.window_shown(), "Escape in the dialog leaves the window shown")
        check(w.gone("dialog", "Remove mapping group?"), "Escape closed the dialog")
        w.press("ask again", "space", "Cancel removing mapping group")
        w.press("to Remove", "Tab", "Confirm removing mapping group")
        w.press("remove", "Return", "Add mapping group")
        check(wait_for(lambda: find(app, "push button", starts="Open mapping group 2") is None, 5)
              is not None, "group 2 is gone")

        # Profiles: create, switch to, rename and delete one.
        def open_menu(step):
            selector_ready(app)
            w.tab_to(step, "Configuration profiles")
            w.press(step + ": open the menu", "Return",
                    lambda n: n.name.startswith(("Current profile", "Switch to profile")))
            selector = find(app, "push button", starts="Configuration profiles")
            check(selector is not None and pyatspi.STATE_EXPANDED in states_of(selector),
                  f"{step}: the selector reads expanded")

        open_menu("create")
        w.tab_to("create", "New profile")
        w.press("create: New profile", "Return", "Cancel")
        check(find(app, "dialog", starts="New profile") is not None or
              any(n.getRoleName() == "dialog" for n in walk(app)),
              "the profile dialog is a dialog")
        w.press("create: to the name", "shift+Tab", "New profile name")
        type_text("Work")
        w.press("create: to Cancel", "Tab", "Cancel")
        w.press("create: to Create", "Tab", "Create")
        w.press("create: round to the name", "Tab", "New profile name")
        w.press("create: back to Create", "shift+Tab", "Create")
        w.press("create: confirm", "Return", "Configuration profiles", 10.0)
        check(wait_for(lambda: find(app, "push button", starts="Configuration profiles, current")
                       and "Work" in find(app, "push button",
                                          starts="Configuration profiles, current").name, 10)
              is not None, "the new profile is current")

        open_menu("switch")
        w.tab_to("switch", "Switch to profile")
        w.press("switch: pick it", "space", "Configuration profiles", 10.0)

        open_menu("rename")
        w.tab_to("rename", "Rename profile Work")
        w.press("rename: open", "Return", "Cancel")
        w.press("rename: to the name", "shift+Tab", "Renamed profile name")
        key("ctrl+a")
        type_text("Play")
        w.press("rename: to Cancel", "Tab", "Cancel")
        w.press("rename: to Rename", "Tab", "Rename")
        w.press("rename: confirm", "space", "Configuration profiles", 10.0)

        open_menu("delete")
        w.tab_to("delete", "Delete profile Play")
        w.press("delete: open", "Return", "Cancel")
        w.press("delete: to Delete", "Tab", "Delete")
        w.press("delete: in the dialog", "Tab", "Cancel")
        w.press("delete: cancel", "Escape", "Configuration profiles")
        check(w.window_shown(), "Escape in the profile dialog leaves the window shown")
        open_menu("delete again")
        w.tab_to("delete again", "Delete profile Play")
        w.press("delete again: open", "Return", "Cancel")
        w.press("delete again: to Delete", "Tab", "Delete")
        w.press("delete again: confirm", "Return", "Configuration profiles", 10.0)

        # Pages: each opens on its pane and Back comes back to the main view's.
        for opener, pane, back in [("Configure displays", "Displays", "Back to mapping group"),
                                   ("Rendering settings", "Rendering", "Back to quick access")]:
            w.tab_to(f"to {opener}", opener)
            w.press(f"open {pane}", "Return", pane)
            w.tab_to(f"{pane}: to Back", back)
            w.press(f"{pane}: back", "Return", "Display mapping")

        # A refused save: another process holds the store's lock while Start, which saves the
        # groups first, is pressed.
        holder = subprocess.Popen([lock_holder], env=env, stdout=subprocess.PIPE, text=True)
        check(holder.stdout.readline().strip() == "held", "the lock holder holds the lock")
        w.tab_to("to Start", "Start mapping")
        w.press("start", "Return", "Show error diagnostics", 20.0)
        card = w.focus("Show error diagnostics", 1.0)
        check(card is not None and card.description != "",
              f"the card carries the failure: {card.description if card else None!r}")
        w.press("open the diagnostics", "Return", "Diagnostics")
        w.tab_to("Diagnostics: to the records", "Recent diagnostic records")
        w.tab_to("Diagnostics: to Back", "Back to quick access")
        # Back on the main view, the focus is on its pane or on the card that opened the page.
        w.press("Diagnostics: back", "Return",
                lambda n: n.name in ("Display mapping", "Show error diagnostics"))
    finally:
        if holder is not None:
            holder.kill()
            holder.wait()
        window.send_signal(signal.SIGTERM)
        try:
            window.wait(10)
        except subprocess.TimeoutExpired:
            window.kill()
            window.wait()
        subprocess.run(["rm", "-rf", home], check=False)


require_bus()
if "--scheme" not in sys.argv:
    each_on_its_own_display("--scheme", ["dialogs"] if "--dialogs" in sys.argv
                            else ["checks"] if "--checks" in sys.argv else ["dark", "light"])

scheme = sys.argv[sys.argv.index("--scheme") + 1]
run_scheme(scheme)
with open(os.path.join(out, f"walk-{scheme}.txt"), "w") as written:
    written.write("\n".join(transcript) + "\n")
print("\n".join(transcript))
finish()
