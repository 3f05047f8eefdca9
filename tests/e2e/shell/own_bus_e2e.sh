#!/usr/bin/env bash
# End to end, in a session without a session bus: the application runs on a bus of its own, and 20 s of
# running and a quit leave nothing that is not its own behind:
#   1. no file in the home outside the application's own folders (no calendar server, registry or
#      settings store started on its bus writes theirs);
#   2. no process it started runs on after it quits with 0;
# once with dbus-daemon on PATH (its own bus), once without (no bus at all: none may be autolaunched).
set -euo pipefail
app="$1"
run_for="${CORVELLA_OWN_BUS_RUN_SECONDS:-20}"
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; exit 1; }
. "$(dirname "$0")/../session.sh"

use_private_home
unset DBUS_SESSION_BUS_ADDRESS
start_display
onboarded

# Only what the launches here started carries this in its environment, whatever it became.
mark="CORVELLA_E2E_MARK=own-bus-$$-$RANDOM"
marked() {
  { grep -lsxzF "$mark" /proc/[0-9]*/environ || true; } | cut -d/ -f3
}
none_marked() { [ -z "$(marked)" ]; }
described() { local pid; for pid in "$@"; do ps -o pid=,args= -p "$pid" 2>/dev/null || true; done; }

# What the home holds, but for the application's own folders (and the folders that hold them) and the
# shader cache of the OpenGL driver it loads.
others_in_home() {
  find "$HOME" -mindepth 1 \
    \( -path "$HOME/.config/Corvella" -o -path "$HOME/.local/share/Corvella" -o -path "$HOME/.cache/Corvella" \
    -o -path "$HOME/.local/state/Corvella" -o -path "$HOME/.cache/mesa_shader_cache" \) -prune -o -print |
    sed "s|^$HOME/||" | { grep -vxE '\.config|\.cache|\.local|\.local/share|\.local/state' || true; } | sort
}

run_and_quit() {  # <what> <PATH for the application>
  local what="$1" path="$2" before left status=0 survivors=()
  before="$(others_in_home)"
  start_logged "$work/app.log" env "$mark" PATH="$path" "$app"
  local app_pid=$started
  wait_for 300 test -s "$work/app.log" || fail "$what: the application wrote nothing"
  # What the launch opens in the background (the desktop calendar among it) has its time to start
  # things: there is nothing to wait for, as what is looked for is that nothing comes.
  sleep "$run_for"
  kill -0 "$app_pid" 2>/dev/null || fail "$what: the application ended by itself"
  kill -TERM "$app_pid"
  timeout 30 tail --pid="$app_pid" -f /dev/null || true
  ! kill -0 "$app_pid" 2>/dev/null || fail "$what: the application had not quit 30 s after it was asked to"
  wait "$app_pid" || status=$?
  crash_status "$status" "the application ($what)"
  [ "$status" -eq 0 ] || fail "$what: the quit ended with status $status"
  # The bus and what it started go with the application's end (their parent-death signal, their bus).
  if ! wait_for 50 none_marked; then
    mapfile -t survivors < <(marked)
    local listing
    listing="$(described "${survivors[@]}")"
    kill -KILL "${survivors[@]}" 2>/dev/null || true
    fail "$what: processes the application started outlive it: $listing"
  fi
  left="$(comm -13 <(echo "$before") <(others_in_home))"
  [ -z "$left" ] || fail "$what: files that are not the application's were made in the home:
$left"
  echo "ok: $what: after ${run_for} s and a quit with 0, nothing but its own is left in the home or running"
}

# 1. Its own bus: dbus-daemon is on PATH.
run_and_quit "its own bus" "$PATH"

# 2. No daemon to start a bus with: a PATH without dbus-daemon.
mkdir -p "$work/no-bus-bin"
run_and_quit "no dbus-daemon on PATH" "$work/no-bus-bin"
