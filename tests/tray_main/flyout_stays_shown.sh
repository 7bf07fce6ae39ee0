#!/usr/bin/env bash
# The quick-access window under X without a window manager, found by its name: shown by
# `zavo_tray --open`, hidden by Escape, shown again by `zavo ui` and still shown 2 s later. The
# Escape is sent to the window as a tool does (the key may stay down at the server afterwards,
# so its repeats reach the window once it is shown again). Exits 77 (skipped) without Xvfb or
# xdotool.
#   flyout_stays_shown.sh ZAVO_TRAY ZAVO
set -uo pipefail
skip() {
  echo "SKIP: $*"
  exit 77
}
command -v Xvfb >/dev/null || skip "no Xvfb"
command -v xdotool >/dev/null || skip "no xdotool"
if [ -z "${FLYOUT_UNDER_X:-}" ]; then
  FLYOUT_UNDER_X=1 exec timeout 120 "$(dirname "$0")/../../tools/own-display" --screen 1280x1024x24 \
    bash "$0" "$@"
fi
tray=$1
zavo=$2
work=$(mktemp -d)
mkdir -m 700 "$work/run"
export ZAVO_TEST_RUNTIME_FOLDER="$work/run" LOCALAPPDATA="$work/local" QT_QPA_PLATFORM=xcb
failed=0
check() {
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected [$2], got [$3]"; failed=1; fi
}
shown() { xdotool search --onlyvisible --name "^ZAVO Quick Access$" 2>/dev/null | head -n 1; }
# Whether `shown` gives a window (or, with "hidden", none) within 10 s.
until_shown() {
  for _ in $(seq 1 200); do
    if [ -n "$(shown)" ] && [ "$1" = shown ]; then echo shown; return; fi
    if [ -z "$(shown)" ] && [ "$1" = hidden ]; then echo hidden; return; fi
    sleep 0.05
  done
  echo "not $1"
}

"$tray" --open >"$work/tray.out" 2>&1 &
tray_pid=$!
check "the window shows at the start" shown "$(until_shown shown)"
window=$(shown)
if [ -z "$window" ]; then
  # Nothing further can be seen; without a tray, `zavo ui` would host the window itself.
  cat "$work/tray.out"
  kill -9 "$tray_pid" 2>/dev/null
  rm -rf "$work"
  exit 1
fi
# The window asks for the keyboard when shown; the key goes to it once it has it.
for _ in $(seq 1 100); do
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break
  sleep 0.05
done
check "the shown window has the keyboard" "$window" "$(xdotool getwindowfocus 2>/dev/null)"
xdotool key --window "$window" Escape
check "Escape hides it" hidden "$(until_shown hidden)"
timeout 20 "$zavo" ui >"$work/ui.out" 2>&1
check "zavo ui ends well" 0 "$?"
check "the open request shows it" shown "$(until_shown shown)"
sleep 2
check "it is still shown 2 s later" "$window" "$(shown)"
xdotool keyup Escape

"$zavo" shutdown >/dev/null 2>&1
for _ in $(seq 1 100); do kill -0 "$tray_pid" 2>/dev/null || break; sleep 0.05; done
kill -9 "$tray_pid" 2>/dev/null
wait "$tray_pid" 2>/dev/null
rm -rf "$work"
exit $failed
