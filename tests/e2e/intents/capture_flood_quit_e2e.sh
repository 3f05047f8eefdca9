#!/usr/bin/env bash
# End to end: a flood of 2,000 captures over the session bus, and SIGTERM 0.05 to 0.3 s after the last was
# sent, ten times. Each run quits with status 0 and no crash, and every call gets its answer: each one
# answered as kept is on disk exactly once, and each one answered otherwise (an error, or none as the
# process went) is not on disk at all. The next Corvella, sent those again as a caller that retries on an
# error does, keeps each once: every capture of the flood is then on disk exactly once.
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

# start_corvella <log>: sets app_pid once the application serves on the bus.
start_corvella() {
  log="$1"
  "$app" >"$log" 2>&1 &
  app_pid=$!
  track "$app_pid"
  wait_for 300 on_bus || fail "round $round: the application did not take its name on the session bus"
}
# quit_corvella: SIGTERM, and the quit must end with status 0.
quit_corvella() {
  local status=0
  kill -TERM "$app_pid"
  timeout 30 tail --pid="$app_pid" -f /dev/null || true
  wait "$app_pid" || status=$?
  crash_status "$status" "round $round"
  [ "$status" -eq 0 ] || fail "round $round: the quit ended with status $status"
  grep -q "the event loop ended with code 0" "$log" || fail "round $round: the event loop did not end"
}
# How many times each capture of this round is on disk: "<token> <times>" lines.
on_disk() {
  /usr/bin/python3 "$here/../faults/notes_on_disk.py" words "$XDG_DATA_HOME/Corvella/Notes" "\\br${round}x[0-9]+\\b"
}

delays=(0.05 0.1 0.2 0.3)
for round in $(seq "$rounds"); do
  delay=${delays[$(((round - 1) % ${#delays[@]}))]}
  # A fresh library each round.
  export XDG_DATA_HOME="$work/data-$round"
  mkdir -p "$XDG_DATA_HOME"
  start_corvella "$work/app-$round.log"
  # Every call is on the bus when the script says "sent"; SIGTERM follows after the round's delay.
  answers="$work/answers-$round.txt"
  /usr/bin/python3 "$here/../faults/capture_flood.py" 2000 "r${round}x" >"$answers" 2>"$work/flood-$round.err" &
  flood_pid=$!
  wait_for_line 6000 "$answers" sent -x || fail "round $round: the flood was not sent: $(cat "$work/flood-$round.err")"
  pause "$delay"
  quit_corvella
  wait "$flood_pid" || fail "round $round: the flood failed: $(cat "$work/flood-$round.err")"
  [ "$(grep -c $'\t' "$answers")" -eq 2000 ] || fail "round $round: $(grep -c $'\t' "$answers") of 2000 calls ended"
  grep -P '\tkept$' "$answers" | cut -d' ' -f1 | LC_ALL=C sort >"$work/kept-$round.txt" || true
  grep -vP '\tkept$' "$answers" | grep $'\t' | cut -f1 >"$work/refused-$round.txt" || true
  on_disk >"$work/disk-$round.txt"
  # Every capture answered as kept is on disk once; nothing else is.
  expected=$(awk '{ print $1, 1 }' "$work/kept-$round.txt")
  if [ "$(cat "$work/disk-$round.txt")" != "$expected" ]; then
    diff <(echo "$expected") "$work/disk-$round.txt" | head -n 10 >&2 || true
    refused_on_disk=$(cut -d' ' -f1 "$work/refused-$round.txt" | grep -c -x -F -f <(cut -d' ' -f1 "$work/disk-$round.txt") || true)
    fail "round $round: the notes on disk are not the captures answered as kept ($refused_on_disk answered otherwise are there)"
  fi
  kept=$(wc -l <"$work/kept-$round.txt")
  refused=$(wc -l <"$work/refused-$round.txt")
  reasons=$(grep -vP '\tkept$' "$answers" | grep $'\t' | cut -f2 | sort | uniq -c | sort -rn | head -n 3 |
    sed 's/^ *//' | paste -sd';' || true)

  # Sent again to the next Corvella, the calls not answered as kept are kept once each.
  if [ "$refused" -gt 0 ]; then
    start_corvella "$work/app-$round-again.log"
    again="$work/again-$round.txt"
    /usr/bin/python3 "$here/../faults/capture_flood.py" --again "$work/refused-$round.txt" >"$again" \
      2>"$work/again-$round.err" || fail "round $round: sending again failed: $(cat "$work/again-$round.err")"
    [ "$(grep -cP '\tkept$' "$again")" -eq "$refused" ] ||
      fail "round $round: sent again, not all were kept: $(grep -vP '\tkept$' "$again" | head -n 3)"
    quit_corvella
  fi
  on_disk >"$work/disk-$round.txt"
  [ "$(wc -l <"$work/disk-$round.txt")" -eq 2000 ] && [ -z "$(awk '$2 != 1' "$work/disk-$round.txt")" ] ||
    fail "round $round: after sending again, not every capture is on disk once: $(awk '$2 != 1' "$work/disk-$round.txt" | head -n 5)"
  echo "ok: round $round (SIGTERM after $delay s): $kept of 2000 answered as kept, each on disk once; $refused otherwise${reasons:+ ($reasons)}, none on disk, and each kept once when sent again"
done
echo "ok: $rounds floods ended by SIGTERM: every capture answered as kept is on disk once, none answered otherwise is, and sent again each is kept once"
