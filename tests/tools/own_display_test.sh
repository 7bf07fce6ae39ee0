#!/usr/bin/env bash
# tools/own-display: commands started side by side each reach a server of their own, the
# command's exit status comes back, and no server outlives its command. Exits 77 (skipped)
# without Xvfb or xdotool.
#   own_display_test.sh SOURCE_DIR
set -uo pipefail
own=$1/tools/own-display
command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIP: no xdotool"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected [$2], got [$3]"; failed=1; fi
}

# Eight at once, each holding its display for a while, as parallel tests do.
for i in 1 2 3 4 5 6 7 8; do
  "$own" --screen 640x480x24 sh -c \
    'echo "$DISPLAY $(xdotool getdisplaygeometry)" >"$0"; sleep 1; xdotool getdisplaygeometry >>"$0"' \
    "$work/$i" &
done
wait
check "each command reached its server" 16 "$(cat "$work"/? | grep -c '^\(:[0-9]* \)\?640 480$')"
check "no two shared a display" 8 "$(cut -d' ' -f1 "$work"/? | grep '^:' | sort -u | wc -l)"

"$own" sh -c 'exit 7'
check "the command's status comes back" 7 "$?"
"$own" sh -c 'echo "$DISPLAY" >"$0"; exec sleep 30' "$work/held" &
held=$!
for _ in $(seq 1 100); do [ -s "$work/held" ] && break; sleep 0.05; done
display=$(cat "$work/held")
kill "$held"
gone=running
for _ in $(seq 1 40); do
  DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 || { gone=gone; break; }
  sleep 0.05
done
check "a stopped run's server is gone within 2 s" gone "$gone"
wait "$held" 2>/dev/null
exit $failed
