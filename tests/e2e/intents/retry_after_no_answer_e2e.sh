#!/usr/bin/env bash
# End to end: an action handed to a Corvella that is stopped (SIGSTOP) gets no answer in time, and the
# launch says the action may still be done. Once Corvella goes on it does the action, and the same command
# run again is answered with that outcome instead of doing it twice; run again after that answer it is a
# new action. For a capture and a to-do. The retry matches what decides the action, and no action names a
# file: the same line run from another folder is the same request. A request id given again with another
# action is refused, and nothing of that action is done.
set -euo pipefail
app="$1"
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/running_app.sh"

tasks_holding() { grep -rl -- "$1" "$XDG_DATA_HOME/Corvella/Tasks" 2>/dev/null | wc -l; }

launch

run warm-up --capture-note "Kestrel hovering"
[ "$status" -eq 0 ] || fail "the first capture exited $status: $(cat "$work/warm-up.err")"

# check_once <label> <count function> <text> <expected output> <action arguments...>
check_once() {
  local label="$1" count="$2" text="$3" expected="$4"; shift 4
  kill -STOP "$app_pid"
  wait_for 50 is_stopped || fail "Corvella did not stop"
  run "$label-stopped" "$@"
  kill -CONT "$app_pid"
  [ "$status" -eq 1 ] || fail "$label to a stopped Corvella exited $status"
  grep -q "Corvella is running but did not answer within 5 s; it may still do it" "$work/$label-stopped.err" ||
    fail "$label to a stopped Corvella said: $(cat "$work/$label-stopped.err")"
  # Going on, Corvella takes the action in.
  wait_for 300 at_least_one "$count" "$text" || true
  [ "$("$count" "$text")" -eq 1 ] || fail "$label was not done once Corvella went on"
  run "$label-again" "$@"
  [ "$status" -eq 0 ] && [ "$(cat "$work/$label-again.out")" = "$expected" ] ||
    fail "$label run again exited $status: $(cat "$work/$label-again.out" "$work/$label-again.err")"
  [ "$("$count" "$text")" -eq 1 ] || fail "$label run again was done twice"
  # Answered, the same command is a deliberate second one.
  run "$label-second" "$@"
  [ "$status" -eq 0 ] && [ "$("$count" "$text")" -eq 2 ] || fail "a second $label after an answer was not done"
  echo "ok: $label"
}
check_once capture notes_holding "Gannet colony" "Kept it in your notes." --capture-note "Gannet colony"
check_once to-do tasks_holding "Ring the warden" "Added it to Next." --add-task "Ring the warden"

# Without an id, a launch's retry from another folder is the same request: it gets the first outcome.
mkdir -p "$work/here" "$work/there"
cd "$work/here"
kill -STOP "$app_pid"
wait_for 50 is_stopped || fail "Corvella did not stop"
run folder-stopped --capture-note "Dunlin flock"
kill -CONT "$app_pid"
[ "$status" -eq 1 ] || fail "a capture to a stopped Corvella exited $status"
wait_for 300 at_least_one notes_holding "Dunlin flock" || fail "the capture was not done once Corvella went on"
cd "$work/there"
run folder-elsewhere --capture-note "Dunlin flock"
[ "$status" -eq 0 ] && [ "$(cat "$work/folder-elsewhere.out")" = "Kept it in your notes." ] ||
  fail "the retry from another folder exited $status: $(cat "$work/folder-elsewhere.out" "$work/folder-elsewhere.err")"
[ "$(notes_holding "Dunlin flock")" -eq 1 ] || fail "the retry from another folder was done twice"
cd "$work/here"
echo "ok: a retry from another folder is the same request"

# A request id given again with another action: refused, saying so, and nothing of it done.
refusal="Nothing was done: that request id was given before with another action. Give each action an id of its own."
run id-first --capture-note "Curlew call" --request-id walk-1
[ "$status" -eq 0 ] && [ "$(cat "$work/id-first.out")" = "Kept it in your notes." ] ||
  fail "the first action under an id exited $status: $(cat "$work/id-first.err")"
refused() {  # refused <name> <arguments...>: the launch exits 1 with the refusal and prints nothing else
  run "$@"
  [ "$status" -eq 1 ] && [ "$(cat "$work/$1.err")" = "$refusal" ] && [ ! -s "$work/$1.out" ] ||
    fail "$1 exited $status, saying: $(cat "$work/$1.out" "$work/$1.err")"
}
refused id-other-text --capture-note "Curlew flight" --request-id walk-1
refused id-other-action --add-task "Curlew call" --request-id walk-1
[ "$(notes_holding "Curlew flight")" -eq 0 ] && [ "$(tasks_holding "Curlew call")" -eq 0 ] ||
  fail "an action refused for its id was done"
# The same action under its id, from another folder.
cd "$work/there"
run id-again --capture-note "Curlew call" --request-id walk-1
cd "$work/here"
[ "$status" -eq 0 ] && [ "$(cat "$work/id-again.out")" = "Kept it in your notes." ] ||
  fail "the same action under its id exited $status: $(cat "$work/id-again.err")"
[ "$(notes_holding "Curlew call")" -eq 1 ] || fail "the same action under its id was done twice"
echo "ok: a request id given again with another action is refused, and the same action gets its outcome"
