#!/usr/bin/env bash
# Under Wine, with the Windows build: the reload signal between two processes, the tray host
# lock, and two processes changing the profile store at once through the real file and mutex
# calls.
#   store_signals_wine.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2
worker="$build/tests/config/zavo_store_worker.exe"
run() { "$source/tools/wine-run" --timeout 120 "$@"; }
failures=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: expected [$2], got [$3]"; failures=$((failures + 1)); fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A folder of our own for the store, as Wine sees it (drive Z: is the Unix root).
store="Z:${work//\//\\}\\ZAVO"

check "no listener" "reload=not-running" "$(run "$worker" signal-reload)"

# The wrapper's output reaches us only when a program ends, so readiness is probed instead:
# the first signal that finds the listener's event wakes it.
run "$worker" listen-reload 1 >"$work/listener.out" 2>&1 &
listener=$!
woken=""
for _ in $(seq 1 30); do
  woken=$(run "$worker" signal-reload)
  [ "$woken" == "reload=signaled" ] && break
  sleep 0.5
done
check "listener woken" "reload=signaled" "$woken"
wait "$listener"
check "listener exit" "0" "$?"
check "listener output" "listening reload 1" "$(tr '\n' ' ' <"$work/listener.out" | sed 's/ $//')"
check "listener gone" "reload=not-running" "$(run "$worker" signal-reload)"

run "$worker" hold-tray 20 >"$work/host.out" 2>&1 &
host=$!
sleep 2  # a probe that came first would make the host itself find the lock taken
second=""
for _ in $(seq 1 30); do
  second=$(run "$worker" hold-tray 0)
  [ "$second" == "held elsewhere" ] && break
  sleep 0.5
done
check "second tray host refused" "held elsewhere" "$second"
wait "$host"
check "first tray host" "claimed" "$(cat "$work/host.out")"
check "tray host after the first ended" "claimed" "$(run "$worker" hold-tray 0)"

run "$worker" --store "$store" changes a 20 >"$work/a.out" 2>&1 &
a=$!
run "$worker" --store "$store" changes b 20 >"$work/b.out" 2>&1 &
b=$!
wait "$a"; ra=$?
wait "$b"; rb=$?
check "writers exit" "0 0" "$ra $rb"
revisions=$(cat "$work/a.out" "$work/b.out" | awk '{print $1}' | sort -n | uniq | tr '\n' ' ' | sed 's/ $//')
check "every change has its own revision" "$(seq -s ' ' 2 41)" "$revisions"

check "store in the given folder" "yes" "$([ -f "$work/ZAVO/config-profiles-v1.json" ] && echo yes)"

[ "$failures" -eq 0 ]
