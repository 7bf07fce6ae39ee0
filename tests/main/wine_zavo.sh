#!/usr/bin/env bash
# The Windows build of `zavo` under Wine, through the real Windows file, mutex and event calls:
#   wine_zavo.sh BUILD_DIR SOURCE_DIR VERSION (the project version `zavo --version` prints)
set -uo pipefail
build=$1
source=$2
version=$3
exe="$build/src/main/zavo.exe"
run="$source/tools/wine-run"
failures=0

work=$(mktemp -d "${TMPDIR:-/tmp}/zavo-wine-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Wine gives programs its own LOCALAPPDATA, so the private folder (a Windows path on drive Z:)
# is set by cmd for each run.
local_app_data="Z:${work//\//\\}"
exe_path="Z:${exe//\//\\}"

# zavo ARGS...: runs zavo.exe with the private LOCALAPPDATA; arguments must not need quoting.
zavo() {
  "$run" --timeout 120 cmd /c "set LOCALAPPDATA=$local_app_data&& $exe_path $*"
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect NAME WANTED_RC WANTED_STDOUT ARGS...: runs zavo.exe and compares exit code and output.
expect() {
  local name=$1 want_rc=$2 want_out=$3
  shift 3
  local out rc
  out=$(zavo "$@" 2>/dev/null)
  rc=$?
  if [ "$rc" -ne "$want_rc" ]; then
    fail "$name: exit code $rc, wanted $want_rc; printed [$out]"
  elif [ "$out" != "$want_out" ]; then
    fail "$name: printed [$out], wanted [$want_out]"
  else
    echo "ok: $name"
  fi
}

expect version 0 "zavo $version" --version
expect usage 2 "" LIST
expect ui 1 "" ui
errors=$(cat "$work"/ZAVO/logs/zavo.log* 2>/dev/null | grep -c '"level":"ERROR"')
if [ "$errors" != 1 ] || ! grep -q '"module":"cli","stage":"command".*"message":"this build has no quick-access window (it was built without Qt)"' "$work/ZAVO/logs/zavo.log"; then
  fail "ui: wanted one ERROR record of cli/command in the log, found $errors"
fi

default_config='{
  "version": 2,
  "groups": [
    {
      "id": 0,
      "route": {
        "kind": "mirror"
      }
    }
  ],
  "selected_group_id": 0
}'
expect "config save" 0 "saved=work revision=1" config save work
expect "config list" 0 '[
  {
    "active": true,
    "id": "default",
    "revision": 1
  },
  {
    "active": false,
    "id": "work",
    "revision": 1
  }
]' config list
expect "config show" 0 "$default_config" config show work
expect "config export" 0 "exported=work path=$local_app_data\\work.json" \
  config export work "$local_app_data\\work.json"
if [ "$(tr -d '\r' <"$work/work.json")" != "$default_config" ]; then
  fail "config export wrote [$(cat "$work/work.json")]"
fi
if [ ! -f "$work/ZAVO/config-profiles-v1.json" ]; then
  fail "no profile store under LOCALAPPDATA"
fi
# Non-ASCII text survives the way in (the UTF-16 command line) and out (UTF-8 on a pipe).
expect "config export, non-ASCII path" 0 "exported=default path=$local_app_data\\café.json" \
  config export default "$local_app_data\\café.json"
[ -f "$work/café.json" ] || fail "config export did not write café.json"
expect "config reload" 0 "reload=not-running" config reload
expect "shutdown" 0 "shutdown=not-running" shutdown

# Plans are read through the Windows file calls. A stream-only plan gets as far as the session
# start, which fails at the display reading or at the device (Wine has no software devices).
printf '%s' '{"groups": [{"id": 0, "mode": {"width": 1920, "height": 1080, "refresh_numerator": 60,
  "refresh_denominator": 1}, "route": {"kind": "stream_only"}}]}' >"$work/plan.json"
printf '%s' '{"groups": []}' >"$work/empty.json"
expect "plan validate" 0 "valid_groups=1" plan validate "$local_app_data\\plan.json"
expect "plan validate, no groups" 1 "" plan validate "$local_app_data\\empty.json"
out=$(zavo plan run "$local_app_data\\plan.json" --hold-ms 0 "2>&1")
rc=$?
if [ "$rc" -eq 1 ] && grep -qE '^Error: MappingError \{ stage: "(target|device)", ' <<<"$out"; then
  echo "ok: plan run failed with $(grep '^Error: ' <<<"$out")"
else
  fail "plan run: exit code $rc, printed [$out]"
fi
if ! grep -qE '"level":"ERROR","module":"mapping","stage":"(target|device)","mapping_session_id":"[0-9]+-1"' "$work/ZAVO/logs/zavo.log"; then
  fail "plan run: no ERROR record of mapping with the run's session id"
fi

# Wine may or may not report displays; either the displays or the enumeration's own error.
out=$(zavo list "2>&1")
rc=$?
if [ "$rc" -eq 0 ]; then
  if [ -n "$out" ] && ! grep -qE $'^id=[^\t]*\tname=.*\t(primary )?(physical|virtual)$' <<<"$out"; then
    fail "list printed [$out]"
  else
    echo "ok: list printed $(wc -l <<<"$out") display line(s)"
  fi
elif [ "$rc" -eq 1 ] && grep -qE '^Error: DisplayError\(".* failed with Win32 error [0-9]+"\)$' <<<"$out"; then
  echo "ok: list failed with $out"
else
  fail "list: exit code $rc, printed [$out]"
fi

[ "$failures" -eq 0 ]
