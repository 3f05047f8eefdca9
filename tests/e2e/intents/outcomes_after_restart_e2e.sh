#!/usr/bin/env bash
# End to end: Corvella ended by SIGTERM between an action and the same command run again. The Corvella
# started next knows the outcome and does not do it twice:
#   1. a capture under a request id, answered, then SIGTERM: the same command is answered with the outcome;
#   2. a capture handed to a stopped Corvella (no answer in time), done once it goes on, then SIGTERM: the
#      same command, which reuses the unanswered launch's id, is answered with the outcome.
set -euo pipefail
app="$1"
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/running_app.sh"

terminate() {
  kill -TERM "$app_pid"
  local status=0
  wait "$app_pid" || status=$?
  [ "$status" -eq 0 ] || fail "SIGTERM ended the application with status $status"
  app_pid=
}
kept() {  # <name>: the launch was answered that the capture is kept
  [ "$status" -eq 0 ] && [ "$(cat "$work/$1.out")" = "Kept it in your notes." ] ||
    fail "$1 exited $status: $(cat "$work/$1.out" "$work/$1.err")"
}

# 1. Answered, then SIGTERM.
launch
run first --capture-note "Gannet colony" --request-id walk-1
kept first
terminate
launch
run again --capture-note "Gannet colony" --request-id walk-1
kept again
[ "$(notes_holding "Gannet colony")" -eq 1 ] || fail "the capture answered before a SIGTERM was done twice"
echo "ok: an answered capture asked again after a SIGTERM is not done twice"

# 2. No answer in time, done once Corvella went on, then SIGTERM.
kill -STOP "$app_pid"
wait_for 50 is_stopped || fail "Corvella did not stop"
run stopped --capture-note "Dunlin flock"
kill -CONT "$app_pid"
[ "$status" -eq 1 ] && grep -q "did not answer within" "$work/stopped.err" ||
  fail "a capture to a stopped Corvella exited $status: $(cat "$work/stopped.err")"
wait_for 300 at_least_one notes_holding "Dunlin flock" || fail "the capture was not done once Corvella went on"
terminate
launch
run retried --capture-note "Dunlin flock"
kept retried
[ "$(notes_holding "Dunlin flock")" -eq 1 ] || fail "the unanswered capture run again after a SIGTERM was done twice"
terminate
echo "ok: an unanswered capture, done, then run again after a SIGTERM is not done twice"
