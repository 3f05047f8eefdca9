#!/usr/bin/env bash
# The first library window of a process: from another launch asking for it until the window is made,
# asked for as the speech models begin to load after a login start (the recogniser's libraries coming
# in), and asked for once the models are in. Each round starts Corvella afresh with the tiny test models,
# on a private display, session bus and sound server, in a private home.
#   bash bench/launch/run-window-during-load-bench.sh build/Corvella/corvella [ROUNDS]
# Prints, for each moment, the fastest, the median and the slowest of its rounds, and the machine's load.
set -euo pipefail
app="$1"
rounds="${2:-5}"
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; exit 1; }
source "$src/tests/e2e/session.sh"
use_private_home
export OMP_WAIT_POLICY=PASSIVE
start_display
start_session_bus
ready_for_dictation
log_has() { grep -q -- "$1" "$work/app.log"; }

for round in $(seq "$rounds"); do
  for moment in "as the models load" "once the models are in"; do
    start_logged "$work/app.log" "$app" --autostart
    pid=$started
    if [ "$moment" = "as the models load" ]; then
      wait_for 300 log_has "loading the speech models" || fail "the model load did not begin"
    else
      wait_for 900 log_has "models loaded" || fail "the models did not load"
      sleep 1
    fi
    start=$(date +%s%N)
    timeout 60 "$app" >/dev/null 2>&1 </dev/null || fail "the second launch did not hand over"
    # Looked for every 10 ms: the figure is a second or less.
    for _ in $(seq 6000); do log_has "library window opened" && break; sleep 0.01; done
    log_has "library window opened" || fail "no library window $moment"
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.2f\n", ns / 1e9 }' >>"$work/$moment.times"
    kill -TERM "$pid"
    wait "$pid" || fail "Corvella did not quit cleanly"
  done
done
echo "first library window, $rounds rounds, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg):"
for f in "$work"/*.times; do
  sort -n "$f" | awk -v name="$(basename "$f" .times)" '{ t[NR] = $1 }
    END { printf "  %-24s fastest %.2f s  median %.2f s  slowest %.2f s\n", name, t[1], t[int((NR + 1) / 2)], t[NR] }'
done
