#!/usr/bin/env bash
# A command-line action with no Corvella running: from the call until it returns (its note kept, its
# status 0), the Corvella it starts apart included. Each round runs each action once with none running,
# then once more with the one it started, which is then ended; on a private display, session bus and
# sound server, in a private home whose library fills as the rounds go.
#   bash bench/launch/run-command-line-bench.sh build/Corvella/corvella [ROUNDS]
# Prints, per action, the fastest, the median and the slowest of its rounds, and the machine's load.
set -euo pipefail
app="$1"
rounds="${2:-5}"
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$src/tests/e2e/session.sh"
use_private_home
export OMP_WAIT_POLICY=PASSIVE
onboarded
start_display
start_session_bus
start_pulse "module-null-sink sink_name=speakers" "module-null-source source_name=microphone"

# What a launch starts apart carries this mark in its environment: it is found, and ended, by it alone.
mark="CORVELLA_BENCH_LAUNCH=$work"
end_started() {
  local pid
  for pid in $(started_apart); do
    kill "$pid" 2>/dev/null || true
    wait_for 300 sh -c "! kill -0 $pid 2>/dev/null" || fail "Corvella ($pid) did not quit"
  done
}
trap 's=$?; end_started || true; (exit $s); cleanup' EXIT

timed() {  # timed <name> <arguments...>: appends the seconds the call took to $work/<name>.times
  local name="$1" start end status=0
  shift
  start=$(date +%s%N)
  env "$mark" timeout 60 "$app" "$@" >"$work/out" 2>&1 </dev/null || status=$?
  end=$(date +%s%N)
  [ "$status" -eq 0 ] || fail "$name exited $status: $(cat "$work/out")"
  awk -v ns=$((end - start)) 'BEGIN { printf "%.2f\n", ns / 1e9 }' >>"$work/$name.times"
}

for round in $(seq "$rounds"); do
  timed "capture-note, none running" --capture-note "Bench note $round"
  timed "capture-note, running" --capture-note "Bench note $round again"
  end_started
  timed "start-dictation, none running" --start-dictation
  end_started
  timed "search-notes, none running" --search-notes "Bench"
  end_started
done
[ "$(grep -rl "Bench note" "$XDG_DATA_HOME/Corvella/Notes" | grep -c note.json)" -eq $((2 * rounds)) ] ||
  fail "not every captured note is on disk"
echo "command line, $rounds rounds, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg):"
for f in "$work"/*.times; do
  sort -n "$f" | awk -v name="$(basename "$f" .times)" '{ t[NR] = $1 }
    END { printf "  %-32s fastest %.2f s  median %.2f s  slowest %.2f s\n", name, t[1], t[int((NR + 1) / 2)], t[NR] }'
done
