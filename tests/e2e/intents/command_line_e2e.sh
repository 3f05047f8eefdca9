#!/usr/bin/env bash
# End to end: every action of the command line returns once its work is done, with its status, whether
# Corvella runs or not. With none running the launch starts one apart (its own session, its standard
# streams on /dev/null, the launch's environment) that stays after the launch has returned; this script
# ends it by its process id, found by the launch's environment it carries, never by name.
#   1. a capture with no Corvella running: kept, status 0; Corvella stays, apart; a second capture is
#      answered by that one, and no other starts;
#   2. each other action, with none running and with one running, returns with its status;
#   3. two captures at once with none running: both kept, one Corvella stays.
set -euo pipefail
app="$1"
fail() { adopt_started; echo "FAIL: $*" >&2; exit 1; }
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../session.sh"
# Whatever the script ends with, a Corvella it started is ended with the rest (session.sh's cleanup).
trap 's=$?; trap - ERR; set +e; adopt_started; (exit $s); cleanup' EXIT

use_private_home
export OMP_WAIT_POLICY=PASSIVE
onboarded
start_display
start_session_bus
start_system_bus
start_pulse "module-null-sink sink_name=speakers" "module-null-source source_name=microphone"

# Each launch carries this mark in its environment; what it starts apart carries it too.
mark="CORVELLA_E2E_LAUNCH=$work"
adopt_started() {
  local pid
  for pid in $(started_apart); do
    [[ " ${pids[*]} " == *" $pid "* ]] || track "$pid"
  done
}
# Ends the Corvella started apart (by its pid) and waits until it is gone.
end_started() {
  local pid="$1"
  kill "$pid" 2>/dev/null || true
  wait_for 300 sh -c "! kill -0 $pid 2>/dev/null" || fail "Corvella ($pid) did not quit"
  local kept=() p
  for p in "${pids[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
  pids=("${kept[@]}")
}

# run <name> <arguments...>: the launch, bounded so that a hang fails; sets `status`, `took`, and the
# files $work/<name>.out and .err. Standard output goes to a file, never a pipe: a Corvella holding the
# pipe would keep a reader of it waiting.
run() {
  local name="$1"; shift
  local start end
  start=$(date +%s%N)
  status=0
  env "$mark" timeout 60 "$app" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null || status=$?
  end=$(date +%s%N)
  took=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 1e9 }')
  [ "$status" -ne 124 ] || fail "$name did not return within 60 s"
  echo "  $name: status $status in $took s"
}
notes_holding() { grep -rl -- "$1" "$XDG_DATA_HOME/Corvella/Notes" 2>/dev/null | grep -c note.json || true; }
the_started() {  # the one Corvella started apart, or fail
  local found
  found=$(started_apart)
  [ "$(wc -w <<<"$found")" -eq 1 ] || fail "$1: expected one Corvella started apart, found: ${found:-none}"
  adopt_started
  echo "$found"
}

# 1. A capture with none running.
[ -z "$(started_apart)" ] || fail "a Corvella runs before the test started one"
run capture --capture-note "Heron nesting survey"
[ "$status" -eq 0 ] || fail "the capture exited $status: $(cat "$work/capture.err")"
[ "$(cat "$work/capture.out")" = "Kept it in your notes." ] || fail "the capture printed: $(cat "$work/capture.out")"
[ "$(notes_holding 'Heron nesting survey')" -eq 1 ] || fail "the capture is not on disk"
corvella=$(the_started "the capture")
for fd in 0 1 2; do
  [ "$(readlink "/proc/$corvella/fd/$fd")" = /dev/null ] || fail "Corvella's descriptor $fd is $(readlink "/proc/$corvella/fd/$fd")"
done
[ "$(ps -o tty= -p "$corvella" | tr -d ' ')" = "?" ] || fail "Corvella has a terminal"
tr '\0' '\n' <"/proc/$corvella/environ" | grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" ||
  fail "Corvella has not the launch's session bus"
run capture-again --capture-note "Heron chicks fledged" --title "Herons"
[ "$status" -eq 0 ] && [ "$(notes_holding 'Heron chicks fledged')" -eq 1 ] || fail "the second capture exited $status"
[ "$(started_apart)" = "$corvella" ] || fail "a second capture left another Corvella: $(started_apart)"
end_started "$corvella"
echo "ok: a capture with none running is kept and returns; the Corvella it started stays, apart, and serves the next"

# 2. Every other action, first with none running, then with the Corvella that launch started.
heron=$(grep -rl "Heron nesting survey" "$XDG_DATA_HOME/Corvella/Notes" | head -n1 | xargs dirname | xargs basename)
check() {  # check <name> <expected status> <expected first line of output, or of errors when it failed>
  local said
  said=$(head -n1 "$work/$1.out")
  [ "$status" -eq 0 ] || said=$(head -n1 "$work/$1.err")
  [ "$status" -eq "$2" ] && [ "$said" = "$3" ] || fail "$1 exited $status, saying: $said $(cat "$work/$1.err")"
}
while IFS='|' read -r name expected_status expected_line again_status again_line arguments; do
  eval "set -- $arguments"
  run "$name" "$@"
  check "$name" "$expected_status" "$expected_line"
  corvella=$(the_started "$name")
  run "$name-again" "$@"
  check "$name-again" "$again_status" "$again_line"
  [ "$(started_apart)" = "$corvella" ] || fail "$name with Corvella running left another: $(started_apart)"
  end_started "$corvella"
done <<LINES
search|0|Found Heron nesting survey.|0|Found Heron nesting survey.|--search-notes nesting
open|0||0||--open-note $heron
open-unknown|1|That note is not in your library.|1|That note is not in your library.|--open-note $(cat /proc/sys/kernel/random/uuid)
task|0|Added it to Next.|0|Added it to Next.|--add-task "Ring the warden"
blank|1|There was nothing to write down.|1|There was nothing to write down.|--capture-note " "
dictation|0||0||--start-dictation
recording|0||0||--start-recording
LINES
echo "ok: every action returns with its status, with none running and with one running"

# 3. Two captures at once with none running: both are kept, and one Corvella stays.
status=0
env "$mark" timeout 60 "$app" --capture-note "Osprey count one" >"$work/one.out" 2>&1 </dev/null & one=$!
env "$mark" timeout 60 "$app" --capture-note "Osprey count two" >"$work/two.out" 2>&1 </dev/null & two=$!
wait "$one" || fail "the first of two captures at once exited $?: $(cat "$work/one.out")"
wait "$two" || fail "the second of two captures at once exited $?: $(cat "$work/two.out")"
[ "$(notes_holding 'Osprey count one')" -eq 1 ] && [ "$(notes_holding 'Osprey count two')" -eq 1 ] ||
  fail "two captures at once did not both keep their note"
# The one started second finds the first there and ends on its own.
wait_for 100 eval '[ "$(started_apart | wc -l)" -le 1 ]' || true
corvella=$(the_started "two captures at once")
end_started "$corvella"
echo "ok: two captures at once with none running keep both notes and leave one Corvella"
