#!/usr/bin/env bash
# Draws the quick-access window with zavo_ui_snapshot in both schemes, plain and in every state
# of tests/ui/states, page 0 as the tray UI's run fills it, the streaming-screen page with the
# focus in its width field (where the shell's completion shows), the profiles menu open and the new-profile dialog with a name
# typed (over main_view_profiles), and the controls gallery when one is given (plain, with
# the focus on each control, and with the drop-down's list and the field's menu open); checks
# each picture: 384 × 544, the window background at (5, 5).
#   snapshot_test.sh ZAVO_UI_SNAPSHOT STATES_DIR OUT_DIR [GALLERY]
set -uo pipefail
tool=$1 states=$2 out=$3 gallery=${4:-}
mkdir -p "$out"
failed=0
check() {  # check NAME SCHEME EXPECTED [ARGS...]
  local name=$1 scheme=$2 expected=$3; shift 3
  local picture="$out/$name-$scheme.png" got
  if ! "$tool" --scheme "$scheme" --out "$picture" "$@"; then
    echo "FAIL $name $scheme: the tool failed"; failed=$((failed + 1)); return
  fi
  got=$(convert "$picture" -format '%w %h %[hex:p{5,5}]' info:)
  if [ "$got" != "384 544 $expected" ]; then
    echo "FAIL $name $scheme: got '$got', expected '384 544 $expected'"; failed=$((failed + 1))
  else
    echo "ok   $name $scheme"
  fi
}
# probe NAME SCHEME WHAT EXPECTED FORMAT [CONVERT OPTIONS...]: one reading of a picture made
# above.
probe() {
  local name=$1 scheme=$2 what=$3 expected=$4 format=$5; shift 5
  local got
  got=$(convert "$out/$name-$scheme.png" "$@" -format "$format" info:)
  if [ "$got" != "$expected" ]; then
    echo "FAIL $name $scheme: $what: got '$got', expected '$expected'"; failed=$((failed + 1))
  fi
}
# near NAME SCHEME WHAT "RRGGBB …" FORMAT: like probe, for colours, each channel within 2 (a
# transition the tool waited for may still be a step short of its end on a loaded machine).
near() {
  local name=$1 scheme=$2 what=$3 expected=$4 format=$5
  local got want have i
  got=$(convert "$out/$name-$scheme.png" -format "$format" info:)
  read -ra want <<< "$expected"
  read -ra have <<< "$got"
  for i in "${!want[@]}"; do
    local w=${want[$i]} h=${have[$i]:-} c
    for c in 0 2 4; do
      if [ -z "$h" ] || (( ${#h} != 6 )) || \
         (( 16#${w:$c:2} - 16#${h:$c:2} > 2 || 16#${h:$c:2} - 16#${w:$c:2} > 2 )); then
        echo "FAIL $name $scheme: $what: got '$got', expected '$expected' (within 2)"
        failed=$((failed + 1)); return
      fi
    done
  done
}
for scheme in dark light; do
  [ "$scheme" = dark ] && background=2A282D || background=F8F3F9
  check page-0 "$scheme" "$background" --page 0
  # Filled by the tray UI's own run on the simulated machine, and taken once settled: the
  # enabled Start label has faded to its colour (the two most frequent colours of a strip
  # through it are the fill and the ink).
  check run-ui-page-0 "$scheme" "$background" --run-ui --page 0
  [ "$scheme" = dark ] && start="D0BCFF 371E73" || start="6750A4 FFFFFF"
  got=$(convert "$out/run-ui-page-0-$scheme.png" -crop 120x20+132+498 +repage \
          -format %c histogram:info:- | sort -rn | head -n 2 | grep -o '#[0-9A-F]\{6\}' | tr -d '#' |
          paste -sd ' ')
  if [ "$got" != "$start" ]; then
    echo "FAIL run-ui-page-0 $scheme: Start fill and label: got '$got', expected '$start'"
    failed=$((failed + 1))
  fi
  for state in "$states"/*.json; do
    [ -e "$state" ] || continue
    check "$(basename "$state" .json)" "$scheme" "$background" --state "$state"
  done
  # "19" typed and the completion "20" after it, dimmed: ink right of the typed digits only
  # while the field has the focus.
  check stream_page_typed-focus "$scheme" "$background" --state "$states/stream_page_typed.json" \
    --focus stream_width_field_edit
  probe stream_page_typed-focus "$scheme" "completion ink" "15 12" '%w %h' \
    -crop 40x24+64+116 +repage -fuzz 20% -trim
  # The menu over three profiles, the current one's row filled; the dialog's Confirm in the
  # surface colour on the page-coloured panel.
  profiles=$states/main_view_profiles.json
  check profiles-menu "$scheme" "$background" --state "$profiles" \
    --set MappingView.profiles_menu_open=true
  check profile-dialog "$scheme" "$background" --state "$profiles" \
    --set MappingView.profile_action_mode=1 --set MappingView.profile_name_input=lab
  [ "$scheme" = dark ] && current=4F378B surface=1C1B1F || current=EADDFF surface=FFFBFE
  near profiles-menu "$scheme" "current row" "$current" '%[hex:p{282,110}]'
  near profile-dialog "$scheme" "confirm and panel" "$surface $background" \
    '%[hex:p{260,360}] %[hex:p{60,300}]'
  if [ -n "$gallery" ]; then
    check controls-gallery "$scheme" "$background" --gallery "$gallery"
    for item in icon_button page_button action_button drop_down line_edit; do
      check "controls-gallery-focus-$item" "$scheme" "$background" --gallery "$gallery" \
        --focus "focus_$item"
    done
    # The open list and the open field menu, each with a current entry.
    for item in drop_down line_edit; do
      check "controls-gallery-open-$item" "$scheme" "$background" --gallery "$gallery" \
        --open "focus_$item"
    done
    # Drawn as the window draws: the list's border, a row, the current row under its state
    # layer (the window's colours, not the stock style's), and the labels in Roboto ("Back"
    # is 26 px of ink there, 29 in the default sans).
    [ "$scheme" = dark ] && colours="938F99 1C1B1F 313033" || colours="79747E FFFBFE E7E3E6"
    probe controls-gallery-open-drop_down "$scheme" "list colours" "$colours" \
      '%[hex:p{100,296}] %[hex:p{180,418}] %[hex:p{180,466}]'
    probe controls-gallery "$scheme" "label ink width" 26 '%w' \
      -crop 80x24+31+80 +repage -fuzz 20% -trim
  fi
done
# --run-ui holds the window for --hold-ms before its picture, and refuses the options it would
# ignore.
started=$(date +%s%N)
check run-ui-held dark 2A282D --run-ui --hold-ms 1500
held_ms=$(( ($(date +%s%N) - started) / 1000000 ))
if (( held_ms < 1500 )); then
  echo "FAIL run-ui-held: the picture came after $held_ms ms, before the hold of 1500"
  failed=$((failed + 1))
fi
for refused in "--state $states/main_view_groups.json" "--focus start_button" \
               "--set MappingView.profiles_menu_open=true" "--gallery ${gallery:-x.qml}"; do
  # shellcheck disable=SC2086
  said=$("$tool" --run-ui $refused --scheme dark --out "$out/refused.png" 2>&1 >/dev/null)
  code=$?
  flag=${refused%% *}
  if [ "$code" != 2 ] || [[ "$said" != *"$flag does not apply with --run-ui"* ]]; then
    echo "FAIL --run-ui $flag: exit $code, said '$said'"; failed=$((failed + 1))
  fi
done
exit $((failed > 0))
