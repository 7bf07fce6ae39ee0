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

from atspi_support import (QT_ON_THE_BUS, actions, application, check, each_on_its_own_display,
                           finish, focused, give_keys, key, require_bus, shown,
                           states as states_of, wait_for, walk)

tool, states, out = sys.argv[1:4]
os.makedirs(out, exist_ok=True)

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


def label(node):
    return f"{node.getRoleName()} {node.name!r}"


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


require_bus()
if "--case" not in sys.argv:
    each_on_its_own_display("--case", range(len(CASES)))

env = dict(os.environ, **QT_ON_THE_BUS)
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
        if not check(give_keys(window.pid), f"{what}: the window is on the display"):
            continue
        time.sleep(0.3)
        if keys:
            check_page(what, app)
        else:
            check_actions(what, list(walk(app)))
    finally:
        window.kill()
        window.wait()

finish()
