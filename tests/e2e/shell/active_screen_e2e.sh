#!/usr/bin/env bash
# End to end: on one X screen split into two monitors (RandR monitors, as a desktop with two displays
# side by side shows them), the plate the dictation key brings up opens on the monitor that holds the
# window the user works in, not on the first monitor nor under the pointer. There is no microphone, so
# each press brings up the plate saying so, where the user works.
#   1. the front window on the right-hand monitor, the pointer on the left one: the plate on the right;
#   2. the front window moved to the left-hand monitor, the pointer on the right one: the plate on the left.
set -euo pipefail
app="$1"
src="$(cd "$(dirname "$0")/../../.." && pwd)"
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; exit 1; }
. "$(dirname "$0")/../session.sh"
# Every X query is bounded: one that never answers fails the test instead of hanging it.
bounded() {  # <program> <arguments>...
  local s=0
  timeout 20 env "$@" || s=$?
  [ "$s" -ne 124 ] || echo "$* got no answer within 20 s" >&2
  return "$s"
}
xdotool() { bounded xdotool "$@"; }
xwininfo() { bounded xwininfo "$@"; }

use_private_home
export OMP_WAIT_POLICY=PASSIVE
start_display 1920x1080
start_openbox
# Set while openbox holds the display open: the server forgets them when its last client leaves.
xrandr --setmonitor Left 960/254x1080/286+0+0 screen
xrandr --setmonitor Right 960/254x1080/286+960+0 none
[ "$(xrandr --listmonitors | head -n1)" = "Monitors: 2" ] || fail "the display was not split: $(xrandr --listmonitors)"
start_session_bus
start_pulse "module-null-sink sink_name=speakers"

# The tiny test models as the installed release, so that the key starts a dictation.
install_tiny_models
onboarded voice_audio_duck_mode=off
"$app" >"$work/app.log" 2>&1 &
track $!
wait_for 300 grep -q "dictation armed" "$work/app.log" || fail "dictation was not armed"
wait_for 300 grep -q "model warm-ups let go" "$work/app.log" || fail "the launch did not settle"
# Armed once at launch: a second arming would replace the key tap and lose a key held across it.
[ "$(grep -c "dictation armed" "$work/app.log")" -eq 1 ] || fail "dictation was armed more than once at launch"

# Another application's window, where the user works.
xmessage -name work -geometry 600x400+1160+300 "The user works here" &
track $!
# Asked again until found: a search fails outright (BadWindow) when a window it walks goes meanwhile, as the
# application's own windows come and go while it launches.
work_window=""
find_work() { work_window=$(xdotool search --onlyvisible --classname work 2>/dev/null | head -n1); [ -n "$work_window" ]; }
wait_for 100 find_work || fail "the work window did not show"

plate() { xdotool search --onlyvisible --name "Corvella indicator" 2>/dev/null | head -n1; }
no_plate() { [ -z "$(plate)" ]; }
plate_up() { [ -n "$(plate)" ]; }
failures() { grep -c "recording failed to start" "$work/app.log" || true; }
plate_left_edge() {  # presses the dictation key and sets `x` to where the plate that comes up starts
  local before id=""
  before=$(failures)
  xdotool keydown Alt_R
  wait_for 300 sh -c "[ \$(grep -c 'recording failed to start' '$work/app.log') -gt $before ]" ||
    { xdotool keyup Alt_R; fail "the dictation key did not start a dictation"; }
  xdotool keyup Alt_R
  plate_seen() { id=$(plate); [ -n "$id" ]; }
  wait_for 100 plate_seen || fail "no plate came up"
  # Read for half a second (placed once the window manager framed it) from the window seen, keeping the
  # last place read: a busy machine may take the notice down before then, and xwininfo without an id
  # waits for a click.
  x=""
  for _ in $(seq 10); do
    window_place "$id" || break
    [ -z "$win_x" ] || x="$win_x"
    sleep 0.05
  done
  [ -n "$x" ] || fail "the plate (window $id) went before its place could be read"
}
shot() { [ -n "${ACTIVE_SCREEN_SHOTS:-}" ] && mkdir -p "$ACTIVE_SCREEN_SHOTS" && import -window root "$ACTIVE_SCREEN_SHOTS/$1.png" || true; }

# 1. The front window on the right, the pointer on the left.
xdotool windowactivate --sync "$work_window" || fail "the work window could not be brought to the front"
xdotool mousemove 200 500
plate_left_edge
shot 1-right
[ "$x" -ge 960 ] || fail "the plate opened at x=$x, not on the right-hand monitor where the user works"
echo "ok: with the front window on the right-hand monitor the plate opens there (x=$x), not under the pointer"
wait_for 150 no_plate || fail "the plate stayed"

# 2. The front window moved to the left, the pointer on the right.
# Not --sync: it waits for a configure event that may never come, and hangs the test.
xdotool windowmove "$work_window" 160 300
window_on_left() { window_place "$work_window" && [ "$win_x" -lt 960 ]; }
wait_for 200 window_on_left || fail "the work window could not be moved"
xdotool windowactivate --sync "$work_window" || fail "the work window could not be brought to the front"
xdotool mousemove 1700 500
plate_left_edge
shot 2-left
[ "$x" -lt 960 ] || fail "the plate opened at x=$x, not on the left-hand monitor where the user works"
echo "ok: with the front window on the left-hand monitor the plate opens there (x=$x), not under the pointer"
