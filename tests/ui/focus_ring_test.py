#!/usr/bin/python3
# The focus mark of every kind of control that takes the keyboard, as a user sees it: each is
# drawn by zavo_ui_snapshot with the focus on it and without, in both schemes; the pixels that
# differ are the mark, and its outer edge, read in the middle of each side, must stand at least
# 3 : 1 against the pixel just outside it (the relative-luminance contrast ratio).
#   focus_ring_test.py ZAVO_UI_SNAPSHOT STATES_DIR GALLERY.qml OUT_DIR
import os
import subprocess
import sys

tool, states, gallery, out = sys.argv[1:5]
os.makedirs(out, exist_ok=True)
WIDTH, HEIGHT = 384, 544


def state(name):
    return ["--state", os.path.join(states, name)]


PROFILES_MENU = state("main_view_profiles.json") + ["--set", "MappingView.profiles_menu_open=true"]
# (kind, what is drawn, the object that takes the focus)
KINDS = [
    ("glyph button", ["--gallery", gallery], "focus_icon_button"),
    ("page button", ["--gallery", gallery], "focus_page_button"),
    ("action button", ["--gallery", gallery], "focus_action_button"),
    ("dialog button", ["--gallery", gallery], "focus_dialog_button"),
    ("drop-down", ["--gallery", gallery], "focus_drop_down"),
    ("line edit", ["--gallery", gallery], "focus_line_edit"),
    ("group tile", state("main_view_groups.json"), "group_tile_touch"),
    ("tile's remove control", state("main_view_groups.json"), "group_tile_remove_touch"),
    ("display settings button", state("main_view_groups.json"), "display_settings_touch"),
    ("profile selector", state("main_view_groups.json"), "profile_selector_keys"),
    ("profile row", PROFILES_MENU, "profile_row_rename"),
    ("menu row", PROFILES_MENU, "profile_folder_touch"),
    ("switch", PROFILES_MENU, "login_switch"),
    ("rendering option", ["--page", "5"], "rendering_row_scope"),
    ("records text", state("diagnostics_page.json"), "diagnostics_records"),
]


def picture(name, scheme, options, focus=None):
    path = os.path.join(out, f"ring-{name}-{scheme}{'-focused' if focus else ''}.png")
    extra = ["--focus", focus] if focus else []
    subprocess.run([tool, *options, *extra, "--scheme", scheme, "--out", path], check=True,
                   stdout=subprocess.DEVNULL)
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return lambda x, y: tuple(raw[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3])


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


failures = []
for kind, options, focus in KINDS:
    for scheme in ["dark", "light"]:
        name = kind.replace(" ", "_").replace("'", "")
        plain = picture(name, scheme, options)
        focused = picture(name, scheme, options, focus)
        changed = [(x, y) for y in range(HEIGHT) for x in range(WIDTH)
                   if plain(x, y) != focused(x, y)]
        if not changed:
            failures.append(f"{kind} {scheme}: the focus changes nothing")
            print(f"FAIL {kind} {scheme}: the focus changes nothing")
            continue
        x0, x1 = min(x for x, _ in changed), max(x for x, _ in changed)
        y0, y1 = min(y for _, y in changed), max(y for _, y in changed)
        xm, ym = (x0 + x1) // 2, (y0 + y1) // 2
        sides = [((x0, ym), (x0 - 1, ym)), ((x1, ym), (x1 + 1, ym)),
                 ((xm, y0), (xm, y0 - 1)), ((xm, y1), (xm, y1 + 1))]
        ratios = [round(contrast(focused(*edge), focused(*beyond)), 2) for edge, beyond in sides
                  if 0 <= beyond[0] < WIDTH and 0 <= beyond[1] < HEIGHT]
        ok = bool(ratios) and min(ratios) >= 3
        print(f"{'ok  ' if ok else 'FAIL'} {kind} {scheme}: the mark at {x0},{y0}-{x1},{y1}, "
              f"contrast left, right, top, bottom {ratios}")
        if not ok:
            failures.append(f"{kind} {scheme}")

print(f"{len(KINDS) * 2 - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
