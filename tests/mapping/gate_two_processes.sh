#!/usr/bin/env bash
# Two processes and one session gate: while one holds it the other is refused and the record
# stays as the holder wrote it; once the holder is killed the name is free again.
#   gate_two_processes.sh kill|close PROBE [RUNNER...]
# "kill" ends the holder with SIGKILL, "close" by closing its standard input (under Wine, where
# the runner's process is not the program's). RUNNER is e.g. tools/wine-run.
set -uo pipefail
ending=$1
probe=$2
shift 2
work=$(mktemp -d)
holder=
cleanup() {
  [ -n "$holder" ] && kill -9 "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # name expected actual
  if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected [$2], got [$3]"; failures=$((failures + 1)); fi
}

mkfifo "$work/stdin"
"$@" "$probe" hold 4 1 <"$work/stdin" >"$work/holder.out" 2>"$work/holder.err" &
holder=$!
exec 9>"$work/stdin"  # keeps the holder's standard input open
# The holder's output may sit in a pipe buffer until it ends, so readiness is the gate itself.
record=
for _ in $(seq 1 300); do
  record=$("$@" "$probe" read) && break
  record=
  kill -0 "$holder" 2>/dev/null || break
  sleep 0.2
done
[ -n "$record" ] || { echo "FAIL the holder never took the gate"; cat "$work/holder.err"; exit 1; }

# "7GAZ", version 7, count 2, reserved 0; connector 4 at 2176x1080@60/1, connector 1 at
# 1984x1080@60/1; fourteen empty slots.
expected="3747415a070000000200000000000000"
expected+="0400000080080000380400003c00000001000000"
expected+="01000000c0070000380400003c00000001000000"
expected+=$(printf '0%.0s' $(seq 1 560))
check "record readable from another process, byte for byte" "$expected" "$record"

if [ "$ending" = kill ]; then
  # On Linux the section is a file of the user's runtime folder, readable by the user alone; the
  # folder lies in the home of the user's account, one for each machine.
  gate_file=
  for folder in "$(getent passwd "$(id -u)" | cut -d: -f6)"/.zavo-run-*; do
    [ -f "$folder/g.ZAVOSession-v7" ] && { gate_file="$folder/g.ZAVOSession-v7"; break; }
  done
  check "gate file has mode 0600" "600" "$(stat -c %a "$gate_file" 2>/dev/null)"
fi
check "second session refused" "error: another ZAVO mapping session is already running" \
  "$("$@" "$probe" acquire 2)"
check "record unchanged" "$record" "$("$@" "$probe" read)"

if [ "$ending" = kill ]; then
  kill -9 "$holder"
  exec 9>&-
else
  exec 9>&-
fi
wait "$holder" 2>/dev/null
holder=
check "free once the holder has gone" "acquired" "$("$@" "$probe" acquire 2)"
if [ "$ending" = close ]; then
  check "holder held the gate" "held" "$(head -n1 "$work/holder.out")"
fi
[ "$failures" -eq 0 ]
