#!/usr/bin/env bash
# End to end, beside the fault matrix's dictation cells (which end while the dictation records): the X
# server killed in the moment between a dictation's release and its typing. The application holds the
# dictation key over 3 to 28 words spoken into a text field's window (the tiny test models hear test
# tones as words), lets go, and the display is killed 0.05 to 0.5 s later. Each run passes when the
# application exits with 0 within 20 s, with no crash (no crash signal, report or exit-log line of a bad
# end) and no Xlib complaint, and the words are kept: all that were heard typed into the field before the
# display went, or else the recording is left, and the next launch makes it a note (and leaves no spool).
#   CORVELLA_DISPLAY_AFTER_RELEASE_RUNS: how many runs (3 by default). Each run's outcome is printed, and
#   a count of the runs that ended well.
set -uo pipefail
app="$1"
target="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$(cd "$here/../../.." && pwd)"
runs="${CORVELLA_DISPLAY_AFTER_RELEASE_RUNS:-3}"

fail() {
  echo "FAIL: the harness: $*" >&2
  [ -f "${log:-}" ] && sed 's/^/app: /' "$log" >&2
  exit 1
}
source "$here/../session.sh"
# A run's failure is noted and the runs go on.
trap - ERR
set +E
# CORVELLA_E2E_SHOTS=<folder>: the launches' logs and the fields are kept there.
keep_for_study() {
  [ -n "${CORVELLA_E2E_SHOTS:-}" ] || return 0
  mkdir -p "$CORVELLA_E2E_SHOTS"
  cp "$work"/app.*.log "$work"/field.*.txt "$CORVELLA_E2E_SHOTS/" 2>/dev/null
}
trap 's=$?; keep_for_study; (exit $s); cleanup' EXIT

use_private_home
export OMP_WAIT_POLICY=PASSIVE
start_session_bus
start_accessibility_bus
# The microphone: a pipe source the words are written into as tones.
start_pulse "module-null-sink sink_name=speakers" \
  "module-pipe-source source_name=mic file=$work/mic.fifo format=s16le rate=16000 channels=1"
timeout 30 pactl set-default-source mic || fail "the microphone could not be made the default"
exec 5<>"$work/mic.fifo"  # held open, so the source never sees the writer go away
install_tiny_models
onboarded voice_audio_duck_mode=off
data="$XDG_DATA_HOME/Corvella"
notes="$data/Notes"
# Words post-processing leaves as they are (no number, no name the spell checker would change).
vocabulary=(bravo charlie delta echo foxtrot golf hotel india)

log=""
history() { grep -o '\\"delivered\\"' "$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf" 2>/dev/null | wc -l; }
spools() { find "$data/Dictation in progress" -name '*.caf' 2>/dev/null | wc -l; }
recordings() { /usr/bin/python3 "$here/notes_on_disk.py" recordings "$notes" | wc -l; }
# A display, the text field's window focused on it, and the application with its models loaded.
launch() {  # <run>
  log="$work/app.$1.log"
  start_display
  display_pid=${pids[-1]}
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$target" "$work/field.$1.txt" >"$work/target.$1.log" 2>&1 &
  target_pid=$!
  track "$target_pid"
  wait_for 100 grep -q ready "$work/target.$1.log" || fail "the text field's window did not start"
  local field
  wait_for 100 eval 'field=$(xdotool search --onlyvisible --name "Dictation target" 2>/dev/null | head -n1); [ -n "$field" ]' ||
    fail "the text field's window is not mapped"
  xdotool windowfocus --sync "$field" 2>/dev/null
  "$app" --autostart >"$log" 2>&1 &
  app_pid=$!
  track "$app_pid"
  wait_for_line 1200 "$log" "dictation armed" || fail "run $1: dictation was not armed"
  wait_for_line 1200 "$log" "models loaded" || fail "run $1: the models did not load"
}
stop_pid() {  # <pid> of ours (one that ended with the display may be another's by now)
  ! still_ours "$1" || kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

declare -A reasons=() outcome=()
run_fail() { reasons[$1]="${reasons[$1]:+${reasons[$1]}; }$2"; }
# Checked at the launch after run <run>: a recording left behind became a note, once, and no spool is left.
check_kept() {  # <run>
  local run="$1"
  [ "${outcome[$run]}" = "recording left" ] || return 0
  wait_for 100 eval '[ "$(recordings)" -gt "${recordings_before[$run]}" ] && [ "$(spools)" -eq 0 ]'
  local made=$(($(recordings) - recordings_before[$run]))
  [ "$made" -eq 1 ] || run_fail "$run" "the next launch made $made note(s) of the recording left"
  [ "$(spools)" -eq 0 ] || run_fail "$run" "a spool was left over at the next launch"
}

declare -A recordings_before=()
started=$(date +%s)
for run in $(seq "$runs"); do
  launch "$run"
  [ "$run" -eq 1 ] || check_kept $((run - 1))
  count=$((3 + RANDOM % 26))
  words=()
  # No word twice in a row: post-processing takes a repeat for a stutter.
  while [ ${#words[@]} -lt "$count" ]; do
    word=${vocabulary[RANDOM % ${#vocabulary[@]}]}
    [ ${#words[@]} -gt 0 ] && [ "${words[${#words[@]} - 1]}" = "$word" ] || words+=("$word")
  done
  after=$(printf '0.%02d' $((5 + RANDOM % 46)))
  recordings_before[$run]=$(recordings)
  history_before=$(history)
  lives=$(grep -c "capture live" "$log")
  xdotool keydown Alt_R
  # The recording goes live with the first sound that comes: a second of silence, then the words spoken in
  # real time (the pipe holds the silence while the words are written behind it).
  head -c 32000 /dev/zero >&5
  /usr/bin/python3 "$src/tests/e2e/dictation/make_tones.py" --paced "$src/tests/data/models/tiny_tones.json" \
    "$work/mic.fifo" "${words[@]}" &
  speaking=$!
  track "$speaking"
  wait_for 300 eval '[ "$(grep -c "capture live" "$log")" -gt "$lives" ]' || run_fail "$run" "the held key started no recording"
  wait "$speaking"
  xdotool keyup Alt_R sleep "$after"
  kill -KILL "$display_pid"
  timeout 20 tail --pid="$app_pid" -f /dev/null
  if kill -0 "$app_pid" 2>/dev/null; then
    run_fail "$run" "the application had not quit 20 s after the display went"
    kill -KILL "$app_pid"
  fi
  status=0
  wait "$app_pid" || status=$?
  crash_status "$status" "the application, its display killed $after s after the release (run $run),"
  [ "$status" -eq 0 ] || run_fail "$run" "exit status $status"
  if grep -a -q -E "com\.corvella\.ExitLog: ended by signal|$bad_end_lines" "$log"; then
    run_fail "$run" "$(grep -a -m1 -E "com\.corvella\.ExitLog: ended by signal|$bad_end_lines" "$log" | sed 's/.*ExitLog: //')"
  fi
  ! grep -a -q "^Xlib: " "$log" || run_fail "$run" "Xlib: $(grep -a -m1 '^Xlib: ' "$log")"
  [ -z "$(find "$data/Crash Reports" -type f 2>/dev/null)" ] || run_fail "$run" "a crash report was left"
  rm -rf "$data/Crash Reports"
  # The words: all typed into the field (what the application said it typed, the field holds whole), or
  # the recording left for the next launch. The tiny models may hear fewer words than were spoken. Keys
  # sent to the display may reach the field only in part before the display goes: what was sent whole is
  # kept in the history of dictations.
  typed="$(cat "$work/field.$run.txt" 2>/dev/null || true)"
  sent=$(grep -a -o -E "(Unicode keystroke|Paste) insertion \([0-9]+ chars\)" "$log" | grep -o -E "[0-9]+" | tail -n1)
  if [ -n "$sent" ] && [ -n "$typed" ] && [ "$(printf '%s' "$typed" | wc -m)" -eq "$sent" ]; then
    outcome[$run]="typed"
  elif [ -n "$sent" ] && [ "$(history)" -gt "$history_before" ]; then
    outcome[$run]="sent whole, $(printf '%s' "$typed" | wc -m) of $sent characters reached the field, in the history"
  elif [ "$(spools)" -ge 1 ]; then
    outcome[$run]="recording left"
  else
    outcome[$run]="lost"
    run_fail "$run" "the words were lost: neither typed whole (the field holds \"$typed\") nor kept as a recording"
  fi
  for p in "$target_pid" "$display_pid"; do stop_pid "$p"; done
  echo "run $run: $count words, the display killed $after s after the release: status $status, ${outcome[$run]}${reasons[$run]:+; FAIL: ${reasons[$run]}}"
done
launch last
check_kept "$runs"
kill -TERM "$app_pid"
wait "$app_pid"
for p in "$target_pid" "$display_pid"; do stop_pid "$p"; done

good=0
for run in $(seq "$runs"); do
  if [ -n "${reasons[$run]:-}" ]; then echo "FAIL: run $run: ${reasons[$run]}"; else good=$((good + 1)); fi
done
echo "$good of $runs runs exited with 0, with no crash and the words kept ($(($(date +%s) - started)) s on $(nproc) cores)"
[ "$good" -eq "$runs" ]
