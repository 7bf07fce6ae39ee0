#!/usr/bin/env bash
# Runs one of the AT-SPI readers beside this script on its own X display (Xvfb) and session bus,
# where the accessibility bus is started on demand. Exits 77 (skipped) with the reason when one
# of them, or xdotool for the keys, cannot be had.
#   atspi_test.sh READER.py ARGS...
set -uo pipefail
reader=$1; shift
here=$(dirname "$0")
python=/usr/bin/python3
skip() {
  echo "SKIP: $*"
  exit 77
}
command -v Xvfb >/dev/null || skip "no Xvfb"
command -v dbus-run-session >/dev/null || skip "no dbus-run-session"
command -v xdotool >/dev/null || skip "no xdotool"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "no at-spi-bus-launcher (at-spi2-core)"
"$python" -c 'import pyatspi' 2>/dev/null || skip "no pyatspi (python3-pyatspi)"
# The session bus first: the accessibility bus is started through it, and it sets the
# accessibility bus's address on the X display it finds.
exec timeout 280 dbus-run-session -- "$here/../../../tools/own-display" --screen 1024x768x24 \
  "$python" "$here/$reader" "$@"
