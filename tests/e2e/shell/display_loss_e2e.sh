#!/usr/bin/env bash
# End to end, the X server going away under the running application (a display server crash, or a
# logout that ends it before its clients), with the tiny test models loaded:
#   1. while a dictation records (the dictation key held), several times: the application quits as
#      SIGTERM makes it, exits with 0, leaves no crash report and keeps the recorded audio;
#   2. with a draft typed into a note in the reader and not saved, with the speech model and without
#      it: the application exits with 0 and the draft is saved.
set -euo pipefail
app="$1"
src="$(cd "$(dirname "$0")/../../.." && pwd)"
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; exit 1; }
. "$(dirname "$0")/../session.sh"

use_private_home
start_session_bus
ready_for_dictation
data="$XDG_DATA_HOME/Corvella"

log_has() { grep -qF -- "$1" "$work/app.log"; }
# A display of its own for each launch: the last one was taken away.
launch() {
  start_display
  display_pid=${pids[-1]}
  start_logged "$work/app.log" "$app" --autostart
  app_pid=$started
}
# Takes the display away, and checks that the application quit as SIGTERM makes it.
lose_display() {  # <what is under way>
  kill -KILL "$display_pid"
  status=0; timeout 30 tail --pid="$app_pid" -f /dev/null || true
  ! kill -0 "$app_pid" 2>/dev/null || fail "the application had not quit 30 s after it was asked to"
  wait "$app_pid" || status=$?
  [ "$status" -eq 0 ] || fail "losing the display $1 ended the application with status $status"
  for line in "asked to quit: the display was lost" "quitting: the display was lost" "the event loop ended with code 0"; do
    log_has "$line" || fail "losing the display $1: the log does not say: $line"
  done
  [ "$(grep -c "asked to quit" "$work/app.log")" -eq 1 ] || fail "losing the display $1 asked to quit more than once"
  ! log_has "exit() was called" || fail "losing the display $1 ended the application through exit()"
  [ -z "$(ls -A "$data/Crash Reports" 2>/dev/null)" ] || fail "losing the display $1 left a crash report"
}

# 1. A dictation recording: what it recorded is kept, as it is at a SIGTERM.
for run in 1 2 3; do
  rm -rf "$data/Dictation in progress"
  launch
  wait_for 900 log_has "models loaded" || fail "the models did not load"
  xdotool keydown Alt_R
  wait_for 300 log_has "capture live" || { xdotool keyup Alt_R || true; fail "the held key started no recording"; }
  sleep 1
  lose_display "during a dictation (run $run)"
  kept=$(find "$data/Dictation in progress" -name '*.caf' -size +1k 2>/dev/null | wc -l)
  [ "$kept" -ge 1 ] || fail "the dictation's audio was lost with the display (run $run)"
  echo "ok: run $run: the display lost during a dictation, the application quit with 0 and kept its audio"
done

# 2. A draft typed into a note in the reader, not saved, with the speech model loaded and without it
#    (nothing then waits on the model, and the loss comes while the launch is still settling). The
#    dictations above are notes by now (the launches after them recovered them): the note is the
#    library's only one again.
rm -rf "$data/Notes" "$data/Dictation in progress"
find "$data" -maxdepth 1 -iname '*record*' -exec rm -rf {} +
note_id=5E0C2D41-7A3B-4C55-9D1E-2F6A8B9C0D17
note_file="$data/Notes/$note_id/note.json"
reader_open() { xdotool search --onlyvisible --name '^Note' >/dev/null 2>&1; }
draft_in_reader() {  # <how the launch is>
  rm -rf "$data/Notes"
  mkdir -p "$(dirname "$note_file")"
  cat >"$note_file" <<NOTE
{"id": "$note_id", "kind": "memo", "title": "Shopping", "body": "Bread",
 "createdAt": "2026-01-05T10:00:00Z", "updatedAt": "2026-01-05T10:00:00Z", "captureState": "filed",
 "source": {"kind": "memo", "capturedAt": "2026-01-05T10:00:00Z", "attachmentNames": []}}
NOTE
  launch
  wait_for 300 log_has "dictation armed" || fail "dictation was not armed ($1)"
  status=0; timeout 20 "$app" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "a plain second launch exited with $status ($1)"
  wait_for 100 log_has "library window opened" || fail "a second launch did not open the library window ($1)"
  library=$(library_window)
  [ -n "$library" ] || fail "the library window cannot be found ($1)"
  window_place "$library" || fail "the library window went ($1)"
  lx=$win_x ly=$win_y
  for _ in 1 2 3; do
    xdotool mousemove "$((lx + 560))" "$((ly + 170))" click 1
    wait_for 30 reader_open && break
  done
  reader_open || fail "the note did not open in the library window ($1)"
  sleep 0.5
  xdotool mousemove "$((lx + 300))" "$((ly + 261))" click 1
  sleep 0.5
  xdotool key ctrl+End type --delay 20 " and milk"
  sleep 0.5
  lose_display "with a draft in the reader ($1)"
  grep -q '"body" : "Bread and milk"' "$note_file" || {
    sed 's/^/note: /' "$note_file" >&2
    fail "the draft typed in the reader was lost with the display ($1)"
  }
  echo "ok: the display lost with a draft in the reader ($1), the application quit with 0 and saved the draft"
}
draft_in_reader "the speech model loaded"
models="$XDG_DATA_HOME/CorvellaTranscribe/Models"
mv "$models" "$work/models-aside"
draft_in_reader "no speech model"
mv "$work/models-aside" "$models"
