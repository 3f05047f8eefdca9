#!/usr/bin/env bash
# End to end, the first seconds after a login start (--autostart) with the tiny test models installed,
# while the speech model loads:
#   1. asked to quit (SIGTERM, as a logout right after the login sends) at several points of the
#      load, the application quits as Quit in the menu does and exits with 0, every time;
#   2. the same with the dictation key held down at the quit (the user still dictating): before the
#      load, during it, after it, and while a dictation records;
#   3. the dictation key pressed as soon as dictation is armed starts a dictation: the launch arms once,
#      so no second arming replaces the key tap under the held key.
#   4. SIGTERM right after a dictation while the launch recovers a dictation a kill left behind: the
#      quit finishes the work under way before the event loop ends, and nothing runs into the teardown
#      (CORVELLA_QUIT_RUNS times, 3 by default).
set -euo pipefail
app="$1"
src="$(cd "$(dirname "$0")/../../.." && pwd)"
key_down=""
release_key() { [ -z "$key_down" ] || xdotool keyup Alt_R; key_down=""; }
fail() { release_key; echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; exit 1; }
. "$(dirname "$0")/../session.sh"

use_private_home
export OMP_WAIT_POLICY=PASSIVE
start_display
start_session_bus
ready_for_dictation

launch() {
  start_logged "$work/app.log" "$app" --autostart
  app_pid=$started
}
log_has() { grep -q -- "$1" "$work/app.log"; }

# Asked to quit at <point> of the launch, with the dictation key held down when <held> is "held".
quit_at() {  # <point> [held]
  local point="$1" with=""
  launch
  if [ "${2:-}" = held ]; then
    with=" with the key held"
    wait_for 300 log_has "dictation armed" || fail "dictation was not armed"
    [ "$point" != loaded ] || wait_for 900 log_has "models loaded" || fail "the models did not load"
    xdotool keydown Alt_R
    key_down=1
  fi
  case "$point" in
    armed) wait_for 300 log_has "dictation armed" || fail "dictation was not armed" ;;
    loading) wait_for 300 log_has "loading the speech models" || fail "the model load did not begin" ;;
    runtime) wait_for 300 log_has "Loaded neural-network backend" || fail "the network runtime was not loaded" ;;
    recording|loaded) wait_for 300 log_has "capture live" || fail "the held key started no recording" ;;
    # Counted from the process's first log line: before its main runs, SIGTERM's default action holds.
    *) wait_for 300 test -s "$work/app.log" || fail "the application wrote nothing"; sleep "$point" ;;
  esac
  ready=no
  log_has "models loaded" && ready=yes
  kill -TERM "$app_pid"
  status=0; timeout 30 tail --pid="$app_pid" -f /dev/null || true
  ! kill -0 "$app_pid" 2>/dev/null || fail "the application had not quit 30 s after it was asked to"
  wait "$app_pid" || status=$?
  release_key
  crash_status "$status" "the application, asked to quit$with at '$point',"
  [ "$status" -eq 0 ] || fail "SIGTERM$with at '$point' (models loaded: $ready) ended the application with status $status"
  log_has "the event loop ended with code 0" || fail "the quit$with at '$point' did not end the event loop"
  echo "ok: SIGTERM$with at '$point' (models loaded: $ready): the application quit and exited with 0"
}

# 1. The points: as dictation is armed (the load is asked for), as the load begins, once the network
#    runtime is in, and at fixed times after the process is up, whichever the load has reached by then.
for point in armed loading runtime 0.5 0.8 1.2; do quit_at "$point"; done

# 2. The key held down at the quit (the user still dictating): before the load, during it, while a
#    dictation records, and once the models are in. Pressed as dictation is armed, the recording starts
#    on a worker thread while the quit is under way; it was left running into what the quit had freed.
for point in armed loading runtime recording loaded; do quit_at "$point" held; done

# 3. The key pressed right after the arming, and held: a dictation starts.
launch
wait_for 300 log_has "dictation armed" || fail "dictation was not armed"
xdotool keydown Alt_R
wait_for 300 log_has "capture live" || { xdotool keyup Alt_R; fail "a key pressed right after the arming was lost"; }
sleep 0.5
xdotool keyup Alt_R
wait_for 900 log_has "capture summary" || fail "the dictation did not end"
[ "$(grep -c "dictation armed" "$work/app.log")" -eq 1 ] || fail "dictation was armed more than once at launch"
echo "ok: the key pressed as soon as dictation is armed starts a dictation; the launch arms once"
kill -TERM "$app_pid"
status=0; wait "$app_pid" || status=$?
crash_status "$status" "the application, asked to quit after a dictation,"
[ "$status" -eq 0 ] || fail "SIGTERM ended the application with status $status"

# 4. A dictation killed mid-way leaves its audio to recover at the next launch; each run puts it back, so
#    the recovery (its transcription, then the work after it) is under way at the quit.
launch
wait_for 300 log_has "dictation armed" || fail "dictation was not armed"
xdotool keydown Alt_R
key_down=1
wait_for 300 log_has "capture live" || fail "the held key started no recording"
sleep 0.5
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
release_key
spool_dir="$XDG_DATA_HOME/Corvella/Dictation in progress"
leftover="$(find "$spool_dir" -name '*.caf' 2>/dev/null | head -n 1)"
[ -n "$leftover" ] || fail "the killed dictation left no audio to recover"
cp "$leftover" "$work/leftover.caf"
for run in $(seq 1 "${CORVELLA_QUIT_RUNS:-3}"); do
  rm -f "$spool_dir"/*.caf
  cp "$work/leftover.caf" "$spool_dir/$(cat /proc/sys/kernel/random/uuid | tr a-z A-Z).caf"
  launch
  wait_for 300 log_has "dictation armed" || fail "run $run: dictation was not armed"
  xdotool keydown Alt_R
  key_down=1
  wait_for 300 log_has "capture live" || fail "run $run: the held key started no recording"
  sleep 0.3
  release_key
  wait_for 900 log_has "capture summary" || fail "run $run: the dictation did not end"
  kill -TERM "$app_pid"
  status=0; timeout 30 tail --pid="$app_pid" -f /dev/null || true
  ! kill -0 "$app_pid" 2>/dev/null || fail "the application had not quit 30 s after it was asked to"
  wait "$app_pid" || status=$?
  [ "$status" -eq 0 ] || fail "run $run: SIGTERM after a dictation, with a recovery under way, ended the application with status $status"
  log_has "the event loop ended with code 0" || fail "run $run: the quit did not end the event loop"
  ! log_has "dropped work left for the event loop" || fail "run $run: work was left for the event loop after it ended"
  echo "ok: run $run: SIGTERM after a dictation with a recovery under way: the application quit and exited with 0"
done
