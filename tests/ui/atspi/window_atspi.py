#!/usr/bin/python3
# What a screen reader finds on every page of the quick-access window, read over AT-SPI: each
# page (and the menu and dialogs over the main view) is shown by zavo_ui_snapshot on the X
# display and session bus the caller set up, and checked:
# - every control a click activates (button, check box, combo box) offers exactly one action
#   while it is shown and enabled, and none while it is hidden or disabled, so nothing presses
#   a closed menu's entry, a hidden intro button or a disabled button; no control lists an
#   action twice;
# - Tab, pressed as a user does, moves the focus one control a press round every control that
#   takes it and back to the first, and Shift+Tab walks the same round backwards; each control
#   reports the focus while it has it, and only one control at a time does. With a dialog open
#   the round is the dialog's own controls.
# Each case runs on an X display and session bus of its own (a window that ended can keep the
# registry busy for the next).
#   window_atspi.py ZAVO_UI_SNAPSHOT STATES_DIR OUT_DIR [--case N]
import os
import subprocess
import sys
import time

import pyatspi

from atspi_support import actions, states as states_of, wait_for, walk

SKIP = 77
tool, states, out = sys.argv[1:4]
os.makedirs(out, exist_ok=True)
failures = []

CLICKABLE = {"push button", "check box", "combo box"}


def state(name):
    return ["--state", os.path.join(states, name)]


# (what is shown, the tool's options, whether the keys are walked: the intro's buttons take no
# focus, so only their actions are read)
CASES = [
    ("main view", state("main_view_groups.json"), True),
    ("profiles menu", state("main_view_profiles.json")
     + ["--set", "MappingView.profiles_menu_open=true"], True),
    ("profile dialog", state("main_view_profiles.json")
     + ["--set", "MappingView.profile_action_target=work",
        "--set", "MappingView.profile_name_input=work",
        "--set", "MappingView.profile_action_mode=2"], True),
    ("displays page", state("displays_page.json"), True),
    ("remove dialog", state("remove_dialog.json"), True),
    ("stream-only screen page", state("stream_page_typed.json"), True),
    ("manual reference page", state("manual_page_error.json"), True),
    ("diagnostics page", state("diagnostics_page.json"), True),
    ("rendering page", ["--page", "5"], True),
    ("launch intro", state("intro_step_10.json"), False),
]


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def label(node):
    return f"{node.getRoleName()} {node.name!r}"


def shown(node):
    return pyatspi.STATE_SHOWING in states_of(node) and pyatspi.STATE_VISIBLE in states_of(node)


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


def focused(app):
    return [n for n in walk(app) if pyatspi.STATE_FOCUSED in states_of(n) and shown(n)
            and n.getRoleName() != "frame"]


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=False)


# One round of presses: the focused control after each, until the first comes back (at most
# `limit` presses).
def round_of(app, name, limit=24):
    seen = []
    for _ in range(limit):
        before = [label(n) for n in focused(app)]
        key(name)
        now = wait_for(lambda: (lambda f: f if [label(n) for n in f] != before else None)(
            focused(app)), 2.0, 0.05) or focused(app)
        seen.append([label(n) for n in now])
        if len(seen) > 1 and seen[-1] == seen[0]:
            break
    return seen


def check_actions(what, nodes):
    for node in nodes:
        names = actions(node)
        check(len(names) == len(set(names)), f"{what}: {label(node)} lists no action twice: {names}")
        if node.getRoleName() in CLICKABLE:
            if shown(node) and pyatspi.STATE_ENABLED in states_of(node):
                check(len(names) == 1, f"{what}: {label(node)} has one action: {names}")
            else:
                check(names == [], f"{what}: hidden or disabled {label(node)} has no action: "
                      f"{names}")


# The controls that take the focus by Tab: the clickable ones and the texts, shown, enabled and
# focusable; those of the dialog alone while one shows.
def tab_takers(nodes):
    dialogs = [n for n in nodes if n.getRoleName() == "dialog" and shown(n)]
    if dialogs:
        nodes = list(walk(dialogs[0]))
    return {label(n) for n in nodes if shown(n)
            and {pyatspi.STATE_FOCUSABLE, pyatspi.STATE_ENABLED} <= states_of(n)
            and n.getRoleName() in CLICKABLE | {"text"}}


def check_page(what, app):
    nodes = list(walk(app))
    check_actions(what, nodes)
    takers = tab_takers(nodes)
    forward = round_of(app, "Tab")
    check(all(len(f) == 1 for f in forward),
          f"{what}: one control at a time reports the focus: {forward}")
    visited = [f[0] for f in forward if len(f) == 1]
    chain = visited[:-1]
    check(len(visited) > 1 and visited[-1] == visited[0],
          f"{what}: Tab comes round to the first control: {visited}")
    check(len(chain) == len(set(chain)), f"{what}: Tab moves on at every press: {visited}")
    check(set(chain) == takers,
          f"{what}: Tab visits every focusable control: {sorted(set(chain) ^ takers)} differ")
    for name in chain:
        node = next((n for n in nodes if label(n) == name), None)
        check(node is not None and pyatspi.STATE_FOCUSABLE in states_of(node),
              f"{what}: {name} is focusable")
    backward = round_of(app, "shift+Tab")
    back = [f[0] for f in backward if len(f) == 1]
    if chain:
        # From the first control back to the last, and on round to the first.
        expected = [chain[-1]] + list(reversed(chain[:-1])) + [chain[-1]]
        check(back == expected, f"{what}: Shift+Tab walks the round backwards: {back}")


try:
    pyatspi.Registry.getDesktop(0).childCount
except Exception as error:
    print(f"SKIP: no accessibility bus: {error}")
    sys.exit(SKIP)

if "--case" not in sys.argv:
    failed_cases = []
    for index, (what, _, _) in enumerate(CASES):
        ran = subprocess.run(["dbus-run-session", "--", "xvfb-run", "-a", "-s",
                              "-screen 0 1024x768x24", sys.executable, __file__, tool, states,
                              out, "--case", str(index)])
        if ran.returncode != 0:
            failed_cases.append(what)
    print("failed: " + ", ".join(failed_cases) if failed_cases else "every case passed")
    sys.exit(1 if failed_cases else 0)

env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
           QT_ACCESSIBILITY="1")
case = int(sys.argv[sys.argv.index("--case") + 1])
for index, (what, options, keys) in [(case, CASES[case])]:
    window = subprocess.Popen([tool, *options, "--scheme", "light", "--hold-ms", "120000",
                               "--out", os.path.join(out, f"atspi-window-{index}.png")], env=env)
    try:
        app = wait_for(lambda: application(window.pid))
        if app is None:
            check(False, f"{what}: the window reaches the accessibility bus")
            continue
        if not wait_for(lambda: any(n.getRoleName() == "push button" for n in walk(app))):
            check(False, f"{what}: its buttons are on the bus")
            continue
        # The keyboard to the window, as a window manager gives it.
        ids = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--pid", str(window.pid), "--name", "ZAVO Quick Access"],
            capture_output=True, text=True).stdout.split())
        if not ids:
            check(False, f"{what}: the window is on the display")
            continue
        subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], check=False)
        time.sleep(0.3)
        if keys:
            check_page(what, app)
        else:
            check_actions(what, list(walk(app)))
    finally:
        window.kill()
        window.wait()

sys.exit(1 if failures else 0)
