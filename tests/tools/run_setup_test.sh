#!/usr/bin/env bash
# tools/run and tools/setup on stand-ins that record their calls: tools/run runs tools/setup
# once, before the first configure, and stops when it fails; tools/setup installs without a
# prompt as root or through sudo without a password, and without either names what to install
# and fails having installed nothing.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

ok() { echo "ok   $1"; }
bad() {  # bad NAME WHAT: the calls and the output go with it
  echo "FAIL $1: $2"
  echo "calls:"; cat "$work/calls" 2>/dev/null
  echo "stdout:"; cat "$work/out" 2>/dev/null
  echo "stderr:"; cat "$work/err" 2>/dev/null
  failures=$((failures + 1))
}
expect_calls() {  # expect_calls NAME CALL...: the recorded calls are exactly these, in order
  local name=$1; shift
  if [ "$(cat "$work/calls" 2>/dev/null)" = "$(printf '%s\n' "$@")" ]; then ok "$name"
  else bad "$name" "wanted the calls: $*"; fi
}

# A stand-in command on the stand-ins' PATH: BODY runs after the call is recorded.
stand_in() {  # stand_in NAME BODY
  cat >"$work/bin/$1" <<SCRIPT
#!/usr/bin/env bash
echo "$1 \$*" >>"$work/calls"
$2
SCRIPT
  chmod +x "$work/bin/$1"
}

fresh() {
  rm -rf "$work/tree" "$work/bin" "$work/calls"
  mkdir -p "$work/tree/tools" "$work/bin"
  touch "$work/calls"
}

# --- tools/run, with a stand-in tools/setup and cmake -------------------------------------
run_tree() {  # run_tree SETUP_STATUS: a tree holding tools/run, its setup exiting with that
  fresh
  cp "$source_dir/tools/run" "$work/tree/tools/run"
  cat >"$work/tree/tools/setup" <<SCRIPT
#!/usr/bin/env bash
echo "setup" >>"$work/calls"
echo "setup: installing qt6-base-dev"
exit $1
SCRIPT
  chmod +x "$work/tree/tools/setup"
  # The configure writes build.ninja; the build makes a program that prints its arguments.
  stand_in cmake '
if [ "$1" = --preset ]; then mkdir -p build/linux && touch build/linux/build.ninja; fi
if [ "$1" = --build ]; then
  mkdir -p build/linux/src/main
  printf "#!/usr/bin/env bash\necho \"zavo \$*\"\n" >build/linux/src/main/zavo
  chmod +x build/linux/src/main/zavo
fi'
}
run() { PATH="$work/bin:$PATH" "$work/tree/tools/run" "$@" >"$work/out" 2>"$work/err"; }

run_tree 0
if run zavo list && [ "$(cat "$work/out")" = "zavo list" ]; then
  expect_calls "a first run sets up, then configures and builds" \
    "setup" "cmake --preset linux" "cmake --build build/linux --target zavo"
else
  bad "a first run sets up, then configures and builds" "the program's output is not alone on stdout"
fi
if grep -qF "setup: installing qt6-base-dev" "$work/err"; then ok "what setup installs is said"
else bad "what setup installs is said" "setup's report is missing from stderr"; fi
: >"$work/calls"
if run zavo --version; then
  expect_calls "a configured tree neither sets up nor configures again" \
    "cmake --build build/linux --target zavo"
else
  bad "a configured tree neither sets up nor configures again" "the run failed"
fi

run_tree 1
if run zavo list; then bad "a failed setup stops the run" "the run succeeded"
else expect_calls "a failed setup stops the run" "setup"; fi

# --- tools/setup, with stand-ins for the package tools ------------------------------------
# Every package is missing and the font fallbacks differ; ID is the user id reported, SUDO
# the sudo stand-in's status ("none": no sudo at all).
setup_tree() {  # setup_tree ID SUDO
  fresh
  cp -r "$source_dir/tools/setup" "$source_dir/tools/fonts" "$work/tree/tools/"
  stand_in id "echo $1"
  stand_in dpkg-query 'exit 1'
  stand_in cmp 'exit 1'
  stand_in apt-get 'echo "apt-get front end ${DEBIAN_FRONTEND:-unset}" >>"'"$work"'/calls"'
  stand_in install ''
  stand_in fc-cache ''
  if [ "$2" != none ]; then
    stand_in sudo "[ \$1 = -n ] || { echo 'sudo asked for a password' >>\"$work/calls\"; exit 1; }
[ $2 -eq 0 ] || exit 1
shift; [ \$1 = true ] || \"\$@\""
  fi
}
# The stand-ins first, then only what the shell needs; no real sudo or apt-get is reachable.
setup() {
  mkdir -p "$work/system"
  for tool in bash env grep cat mkdir dirname chmod; do
    ln -sf "$(command -v "$tool")" "$work/system/$tool"
  done
  PATH="$work/bin:$work/system" "$work/tree/tools/setup" >"$work/out" 2>"$work/err" </dev/null
}

installs() {  # installs NAME PREFIX: setup succeeds, with each call through PREFIX
  local name=$1 p=$2
  if ! setup; then bad "$name" "setup failed"; return; fi
  local calls
  calls=$(grep -v '^\(id\|dpkg-query\|cmp\|sudo -n true\)' "$work/calls")
  if grep -q '^apt-get install -y ' <<<"$calls" && grep -qx 'apt-get front end noninteractive' <<<"$calls" &&
    ! grep -q 'password' "$work/calls" &&
    [ "$(grep -c '^sudo -n env DEBIAN_FRONTEND=noninteractive apt-get' <<<"$calls")" = "$p" ] &&
    grep -q '^install -m 644 .*60-zavo-fallbacks.conf /etc/fonts/conf.d/' <<<"$calls"; then
    ok "$name"
  else
    bad "$name" "wanted apt-get -y with a noninteractive front end ($p times through sudo -n) and the font fallbacks"
  fi
}
setup_tree 0 none
installs "as root it installs without sudo" 0
setup_tree 1000 0
installs "a user with sudo without a password installs through sudo -n" 2

for case in "1000 none" "1000 1"; do
  setup_tree $case
  name="a user without the rights to install ($case) is told what to install"
  if setup; then bad "$name" "setup succeeded"
  elif grep -q '^\(apt-get\|install\|fc-cache\)' "$work/calls" || grep -q 'password' "$work/calls"; then
    bad "$name" "it installed or prompted"
  elif grep -q 'apt-get install .*qt6-base-dev' "$work/err" && grep -qF '60-zavo-fallbacks.conf' "$work/err"; then
    ok "$name"
  else
    bad "$name" "the packages and the font fallbacks are not named"
  fi
done

[ "$failures" -eq 0 ]
