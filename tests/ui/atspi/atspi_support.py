"""What the AT-SPI readers share: a bounded wait, a walk of the tree, a node's states and
actions, the application of a process, the focused objects, the keys a user presses, the
checks' record, and the start of each case on an X display and session bus of its own."""
import os
import subprocess
import sys
import time

import pyatspi

SKIP = 77
# Runs a command on an X server of its own.
OWN_DISPLAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools",
                           "own-display")

# What a Qt program needs to be on the accessibility bus of the X display it is started on.
QT_ON_THE_BUS = {"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                 "QT_ACCESSIBILITY": "1"}

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


def finish():
    sys.exit(1 if failures else 0)


def wait_for(probe, seconds=20.0, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(step)
    return None


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def states(node):
    return set(node.getState().getStates())


def shown(node):
    got = states(node)
    return pyatspi.STATE_SHOWING in got and pyatspi.STATE_VISIBLE in got


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


# The shown objects that report the focus, the window's frame left out.
def focused(app):
    return [n for n in walk(app) if pyatspi.STATE_FOCUSED in states(n) and shown(n)
            and n.getRoleName() != "frame"]


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=False)


# The window of process `pid` on the display (visible ones only with `visible`): its X ids.
def window_ids(pid, visible=False):
    return subprocess.run(["xdotool", "search", *(["--onlyvisible"] if visible else []),
                           "--pid", str(pid), "--name", "ZAVO Quick Access"],
                          capture_output=True, text=True).stdout.split()


# The keyboard to the window of `pid`, as a window manager gives it; False when the window did
# not come up on the display.
def give_keys(pid, visible=False):
    ids = wait_for(lambda: window_ids(pid, visible))
    if ids:
        subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], check=False)
    return bool(ids)


# Exits as skipped when no accessibility bus answers.
def require_bus():
    try:
        pyatspi.Registry.getDesktop(0).childCount
    except Exception as error:
        print(f"SKIP: no accessibility bus: {error}")
        sys.exit(SKIP)


# Runs the calling script again for each of `cases`, with `flag` and the case, each on an X
# display and session bus of its own (a window that ended can keep the registry busy for the
# next); exits failed when any of them failed.
def each_on_its_own_display(flag, cases):
    failed = []
    for case in cases:
        ran = subprocess.run(["dbus-run-session", "--", OWN_DISPLAY, "--screen", "1024x768x24",
                              sys.executable, sys.argv[0], *sys.argv[1:], flag, str(case)])
        if ran.returncode != 0:
            failed.append(str(case))
    print("failed: " + ", ".join(failed) if failed else "every case passed")
    sys.exit(1 if failed else 0)
