#!/usr/bin/env bash
# End to end: a flood of 2,000 captures over the session bus, and SIGTERM 0.05 s after the last was sent,
# ten times: each run quits with status 0 and no crash, and every capture answered as kept is on disk.
# Workers still running after the event loop (the search index's first build over the captures) found the
# application and Qt's shared thread pool gone.
set -euo pipefail
app="$1"
rounds="${CORVELLA_FLOOD_ROUNDS:-10}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail() { echo "FAIL: $*" >&2; [ -f "${log:-}" ] && tail -n 40 "$log" | sed 's/^/app: /' >&2; exit 1; }
source "$here/../session.sh"

use_private_home
export XDG_SESSION_ID=c1 OMP_WAIT_POLICY=PASSIVE
onboarded
start_display
start_session_bus

for round in $(seq "$rounds"); do
  # A fresh library each round.
  export XDG_DATA_HOME="$work/data-$round"
  mkdir -p "$XDG_DATA_HOME"
  log="$work/app-$round.log"
  "$app" >"$log" 2>&1 &
  app_pid=$!
  wait_for 300 on_bus || fail "round $round: the application did not take its name on the session bus"
  # Every call is on the bus when the script says "sent"; SIGTERM follows 0.05 s later.
  /usr/bin/python3 "$here/../faults/capture_flood.py" 2000 "r${round}x" >"$work/answers-$round.txt" \
    2>"$work/flood-$round.err" &
  flood_pid=$!
  wait_for_line 6000 "$work/answers-$round.txt" sent -x ||
    fail "round $round: the flood was not sent: $(cat "$work/flood-$round.err")"
  sleep 0.05
  kill -TERM "$app_pid"
  wait "$flood_pid" || fail "round $round: the flood failed: $(cat "$work/flood-$round.err")"
  grep -P '\tkept$' "$work/answers-$round.txt" | cut -f1 | sort -u >"$work/kept-$round.txt" || true
  status=0
  timeout 30 tail --pid="$app_pid" -f /dev/null || true
  wait "$app_pid" || status=$?
  crash_status "$status" "round $round"
  [ "$status" -eq 0 ] || fail "round $round: the quit ended with status $status"
  grep -q "the event loop ended with code 0" "$log" || fail "round $round: the event loop did not end"
  missing=0
  if [ -s "$work/kept-$round.txt" ]; then
    find "$XDG_DATA_HOME/Corvella/Notes" -name note.json -print0 2>/dev/null | xargs -0 -r cat |
      grep -o "r${round}x[0-9]* flood capture" | sort -u >"$work/disk-$round.txt" || true
    missing=$(sort -u "$work/kept-$round.txt" | comm -23 - "$work/disk-$round.txt" | wc -l)
  fi
  [ "$missing" -eq 0 ] || fail "round $round: $missing capture(s) answered as kept are not on disk"
  echo "ok: round $round: $(wc -l <"$work/kept-$round.txt") of 2000 answered as kept, exit 0"
done
echo "ok: $rounds floods ended by SIGTERM quit with status 0, without a crash or a lost capture"
