#!/usr/bin/env bash
# End to end, however the application ends while the user works, nothing they gave it is lost and
# nothing crashes. Each cell of the matrix is a workload, an end, and the state of the data folder at
# that end:
#   workloads  reader:    a note open in the reader, words typed into it without a pause until the end
#                         (each word unique, the time it was typed recorded);
#              readerdone: the same, but a second after typing began the folder is made read-only or
#                         full and Done is pressed (the save fails), then the typing goes on until the end;
#              dictation: a hands-free dictation (started as the desktop's shortcut starts it) recording
#                         the microphone's tone until the end; what must be kept is its recording;
#              flood:     2,000 captures sent over the session bus at once, the end 0.08 s after the
#                         last was sent; what must be kept is every capture answered as kept;
#              elsewhere: the reader's typing, and 2 s into it another program writes the note's file
#                         with a paragraph added (as another computer's "Add to Note…" arrives); the
#                         application reads it and merges it with the typing, which goes on, unsaved, over
#                         that merge until the end (a SIGKILL only: an orderly end saves the typing, merged);
#              twocopies: a second copy of the application over the same notes folder (its own home, bus and
#                         display; the folder mounted into its home), as two users of one machine share one:
#                         the first copy's Done on its typing is stopped inside its write of the note, holding
#                         the note's folder (as a SIGSTOP or a hung disk would stop it), the second copy types
#                         into the same note and saves it, then the first goes on; once both saves are in
#                         the file the second copy quits and the first is ended (SIGTERM only: what is asked
#                         is how the two writes meet, not how the end goes).
#   ends       tray (Quit in the tray menu), ctrlq (Ctrl+Q in the library window), sigterm, burst
#              (ten SIGTERMs within about 100 ms), sigkill, display (the X server killed).
#   folders    writable; readonly (a read-only mount laid over it just before the end); full (its
#              filesystem filled just before the end).
# The reader and the dictation work 3 s before an orderly end (all but sigkill), 6.5 s before a sigkill.
# After the end the folder is made writable again and the application launched again; that launch
# checks the cell, then serves the next one. A cell passes when:
#   - the end gave its status: 0, or death by signal 9 for sigkill; no crash (a crash signal, a crash
#     report, the exit log's crash line) and a quit within 20 s;
#   - reader: every word typed more than 5 s before the end is in the note exactly once, and for an
#     orderly end every word typed; no word twice. The note is opened again first (the reader takes
#     back typing a sudden end left unsaved) and left (which saves it);
#   - dictation: exactly one new note holds a recording, at least as long as the dictation minus 5 s
#     (minus 1 s, for buffers in flight, after an orderly end), and no spool is left over;
#   - flood: every capture answered as kept is on disk exactly once, and no capture twice;
#   - elsewhere: as the reader, in the note itself (the typing merged with the other version, not set
#     beside it), and the other program's word is in the note exactly once, and in no other;
#   - twocopies: the second copy's save was refused while the first held the folder (nothing written past
#     it), and every word each copy typed is in the notes exactly once: in the note, or, where the two
#     saves changed the same words, the second's in the note put beside it; neither write went over the
#     other unseen, nor left it in a file beside the note that no view lists.
# One launch more opens every reader note again and checks the words once more, and that no recording
# was added: nothing comes back twice.
#   fault_matrix_e2e.sh <app> [<workload>[/<folder>]...]: the cells of these workloads (all by default),
#     or of a workload with one folder state; each such chain of cells is a test of its own in ctest
#     (FaultMatrixEndToEnd.<workload>.<folder>), in its own home and displays, so that they run side by side;
#   CORVELLA_FAULT_MATRIX_CELLS: of those, the cells to run, as patterns of workload/end/folder
#     (e.g. "reader/*/* */sigkill/full").
# A cell more is a function here and a word in a list (an end: end_<name> and `ends`; a workload:
# start_/check_<name> and the chain list in CMakeLists.txt). matrix.sh runs them.
set -uo pipefail
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
workloads=(reader readerdone dictation flood elsewhere twocopies)
ends=(tray ctrlq sigterm burst sigkill display)
folders=(writable readonly full)
# A Done that succeeds is the reader's own case: readerdone is about the save the folder refuses.
declare -A folders_of=([readerdone]="readonly full" [elsewhere]="writable" [twocopies]="writable")
# What a sudden end leaves of typing over a change read since is the elsewhere workload's question.
declare -A ends_of=([elsewhere]="sigkill" [twocopies]="sigterm")
declare -A launch_with=([dictation]=models)
flood_size=2000
source "$here/matrix.sh"

# ---- ends --------------------------------------------------------------------------------------------
end_tray() { quit_from_tray || cell_fail "$1" "the tray menu did not open"; }
end_ctrlq() {
  xdotool windowfocus "$library" 2>/dev/null
  xdotool key ctrl+q
}
end_sigterm() { kill -TERM "$app_pid"; }
end_burst() { for _ in 1 2 3 4 5 6 7 8 9 10; do kill -TERM "$app_pid" 2>/dev/null; sleep 0.008; done; }
end_sigkill() { kill -KILL "$app_pid"; }
end_display() { kill -KILL "$display_pid"; }

# ---- workloads ---------------------------------------------------------------------------------------
declare -A note_of=() words_of=() recordings_before=() started_of=()

# reader: typing until `typing_stop` is touched, one word at a time, each recorded once xdotool has sent it.
type_words() {  # <token prefix> <words file>
  # Numbered on from the words already typed: each word is unique in the cell.
  local n
  n=$(wc -l 2>/dev/null <"$2" || echo 0)
  while [ ! -e "$work/typing_stop" ]; do
    n=$((n + 1))
    printf -v word '%sw%03d' "$1" "$n"
    xdotool type --delay 25 " $word" 2>/dev/null || break
    echo "$EPOCHREALTIME $word" >>"$2"
  done
}
prepare_reader() { new_note "$(note_id "$2")" "Cell $2" "Typed:"; }
# Opens the cell's note and puts the caret at the end of its body: "Edit", above the body, puts the caret
# in it. A busy launch may not have drawn the reader when the click comes: a word typed shows whether the
# editor took it (its draft lands on disk soon after).
edit_note() {  # <index> <word>
  local typing=no
  for _ in 1 2 3 4; do
    sleep 1
    window_place "$library" || fail "the library window went"
    xdotool windowfocus "$library"
    xdotool mousemove "$((win_x + 300))" "$((win_y + 261))" click 1
    sleep 0.5
    xdotool key ctrl+End type " $2"
    wait_for 50 grep -rqF "$2" "$HOME" "$XDG_RUNTIME_DIR" "$data" 2>/dev/null && { typing=yes; break; }
  done
  if [ $typing != yes ]; then
    [ -z "${CORVELLA_E2E_SHOTS:-}" ] || /usr/bin/python3 "$here/../screenshot.py" "$CORVELLA_E2E_SHOTS/untyped.$1.png"
    fail "nothing typed reached the note in the reader"
  fi
}
# Types words (recorded in the cell's words file, or in <words file> with <prefix>) for <seconds>.
type_for() {  # <cell> <index> <seconds> [<prefix> <words file>]
  rm -f "$work/typing_stop"
  type_words "${4:-c$2}" "${5:-${words_of[$1]}}" &
  typing_pid=$!
  sleep "$3"
  touch "$work/typing_stop"
  wait "$typing_pid"
}
start_reader() {  # <cell> <index>
  note_of[$1]=$(note_id "$2")
  words_of[$1]="$work/words.$2"
  open_note "${note_of[$1]}"
  edit_note "$2" "c$2go"
  [ -z "${CORVELLA_E2E_SHOTS:-}" ] || { mkdir -p "$CORVELLA_E2E_SHOTS"; /usr/bin/python3 "$here/../screenshot.py" "$CORVELLA_E2E_SHOTS/reader.$2.png"; }
  type_for "$1" "$2" "$(work_seconds "$1")"
  sleep 0.2
}
# The cell's note open in the reader, and words typed into it for <seconds>.
open_and_type() {  # <cell> <index> <seconds>
  note_of[$1]=$(note_id "$2")
  words_of[$1]="$work/words.$2"
  open_note "${note_of[$1]}"
  edit_note "$2" "c$2go"
  type_for "$1" "$2" "$3"
}
prepare_readerdone() { prepare_reader "$@"; }
start_readerdone() {  # <cell> <index>
  open_and_type "$1" "$2" 1
  # Done on a folder that cannot take the save: the write fails, and the reader says so.
  set_folder "${1##*/}"
  xdotool windowfocus "$library"
  xdotool key Escape
  [ "$folder_state" = writable ] || wait_for_line 100 "$log" "could not write" || cell_fail "$1" "the failed save was not seen"
  # Typing goes on after it, until the end (from the top of the note again: the failure's notice moves
  # what is under the pointer).
  show_note "$anchor"
  show_note "${note_of[$1]}"
  edit_note "$2" "c$2on"
  type_for "$1" "$2" "$(work_seconds "$1")"
  sleep 0.2
}
# Opened, the reader takes back typing left unsaved; turned to another note, it saves it. Back once the words
# are on disk (the launch may still be writing back what it took back itself) and typing the reader took
# back is saved; bounded, the check after it says what is wrong.
read_back() {  # <cell> <index>
  local id="${note_of[$1]}" back
  back=$(grep -c -F "typing kept from before a sudden end is back in note $id" "$log" || true)
  show_note "$id"
  show_note "$anchor"
  wait_for 100 words_right "$2" "${words_of[$1]}" "$(required_before "$1")" || true
  # Typing it took back goes to the note's file, and then its draft goes.
  [ "$(grep -c -F "typing kept from before a sudden end is back in note $id" "$log" || true)" -eq "$back" ] ||
    wait_for 100 no_draft_of "$id" || true
}
check_reader() {  # <cell> <index>
  read_back "$1" "$2"
  check_words "$1" "$2" "${words_of[$1]}" "$(required_before "$1")"
}
check_readerdone() { check_reader "$@"; }
# Typing a launch took back is not taken back twice.
recheck_reader() {
  local index=0 cell
  for cell in "${cells[@]}"; do
    index=$((index + 1))
    [[ $cell == reader/* || $cell == readerdone/* || $cell == elsewhere/* || $cell == twocopies/* ]] || continue
    read_back "$cell" "$index"
    [ -z "${reasons[$cell]:-}" ] || continue
    check_words "$cell" "$index" "${words_of[$cell]}" "$(required_before "$cell")"
    if [ -n "${reasons[$cell]:-}" ]; then
      reasons[$cell]="at a later launch: ${reasons[$cell]}"
      echo "FAIL: $cell: ${reasons[$cell]}"
    fi
  done
}

recheck_readerdone() { recheck_reader; }

# elsewhere: the reader's typing with another program's version of the note read in the middle of it.
# Whether a draft of note <id> holds typing over a version holding <text> (what the typing grew from, and the
# typing: both hold it once the reader merged that version in).
draft_over() {  # <id> <text>
  local draft
  while IFS= read -r -d '' draft; do
    /usr/bin/python3 -c 'import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
sys.exit(0 if sys.argv[2] in d["base"] and sys.argv[2] in d["text"] and d["text"] != d["base"] else 1)' \
      "$draft" "$2" 2>/dev/null && return 0
  done < <(find "$HOME" "$XDG_RUNTIME_DIR" -path "*/Drafts/$1.json" -print0 2>/dev/null)
  return 1
}
prepare_elsewhere() { prepare_reader "$@"; }
start_elsewhere() {  # <cell> <index>
  open_and_type "$1" "$2" 2
  /usr/bin/python3 "$here/notes_on_disk.py" append "$notes" "${note_of[$1]}" "c$2e001" ||
    fail "the other program's version could not be written"
  # Once the application's watch read it, the typing kept in the draft is over the version read; the typing
  # goes on after it until the end.
  wait_for 100 draft_over "${note_of[$1]}" "c$2e001" || cell_fail "$1" "no draft was kept over the other version"
  type_for "$1" "$2" "$(work_seconds "$1")"
  sleep 0.2
}
check_elsewhere() {  # <cell> <index>
  check_reader "$1" "$2"
  judge_words "$2" "${words_of[$1]}" "$(required_before "$1")" "${note_of[$1]}"
  [ -z "$words_wrong" ] || cell_fail "$1" "in its note: $words_wrong"
  local times in_note
  times=$(/usr/bin/python3 "$here/notes_on_disk.py" words "$notes" "\\bc$2e[0-9]+\\b" | awk '{print $2}')
  in_note=$(/usr/bin/python3 "$here/notes_on_disk.py" words "$notes" "\\bc$2e[0-9]+\\b" "${note_of[$1]}" | awk '{print $2}')
  [ "${times:-0}" = 1 ] && [ "${in_note:-0}" = 1 ] ||
    cell_fail "$1" "the other program's word is in the notes ${times:-0} times, ${in_note:-0} in its note"
}
recheck_elsewhere() { recheck_reader; }

# twocopies: the matrix's copy of the application, and a second one with a home, bus and display of its own.
# What differs between the two while a step runs as the second (`as_second`); the second's values are kept
# between its steps.
copy_vars=(HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR DISPLAY DBUS_SESSION_BUS_ADDRESS
  log app_pid library display_pid trayer_pid)
declare -A first_copy=() second_copy=()
second="$work/second"
as_second() {  # <command...>
  local v status=0
  for v in "${copy_vars[@]}"; do first_copy[$v]="${!v-}"; done
  for v in "${copy_vars[@]}"; do printf -v "$v" '%s' "${second_copy[$v]-}"; done
  export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR DISPLAY DBUS_SESSION_BUS_ADDRESS
  "$@" || status=$?
  for v in "${copy_vars[@]}"; do second_copy[$v]="${!v-}"; printf -v "$v" '%s' "${first_copy[$v]}"; done
  return $status
}
second_copy=([HOME]="$second/home" [XDG_CONFIG_HOME]="$second/home/.config" [XDG_DATA_HOME]="$second/home/.local/share"
  [XDG_CACHE_HOME]="$second/home/.cache" [XDG_RUNTIME_DIR]="$second/run")
# The second copy's own session, over the notes folder of the first. Run as the second.
launch_second() {  # <index>
  mkdir -p "$HOME" "$XDG_DATA_HOME/Corvella/Notes" && mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  onboarded voice_audio_duck_mode=off
  mount --bind "$notes" "$XDG_DATA_HOME/Corvella/Notes" || fail "could not lay the notes folder into the second home"
  start_session_bus
  start_display 1280x800
  display_pid=${pids[-1]}
  start_tray_host
  log="$work/second.$1.log"
  "$app" --autostart >"$log" 2>&1 &
  app_pid=$!
  track "$app_pid"
  wait_for_line 1200 "$log" "dictation armed" || fail "the second copy: dictation was not armed"
  wait_for 300 on_bus || fail "the second copy did not take its name on its bus"
}
quit_second() {
  local status=0
  kill -TERM "$app_pid"
  wait "$app_pid" || status=$?
  forget_pid "$app_pid"
  crash_status "$status" "the second copy, asked to quit,"
  for p in "$trayer_pid" "$display_pid"; do stop_pid "$p"; done
  umount "$XDG_DATA_HOME/Corvella/Notes" || fail "could not take the notes folder out of the second home"
  [ "$status" -eq 0 ] || fail "the second copy, asked to quit, ended with status $status"
}
stopped() { [ "$(ps -o stat= -p "$1" 2>/dev/null | cut -c1)" = T ]; }
# Whether a process holds the lock of <folder> that every copy takes for its writes there.
folder_held() {  # <folder>
  /usr/bin/python3 -c 'import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
try:
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
except BlockingIOError:
    sys.exit(0)
sys.exit(1)' "$1"
}
# Words of the second copy: c<index>bw….
second_words() { echo "$work/words.$1b"; }
# Every word either copy typed is in the notes, once (a note beside holds what could not be merged).
both_saved() {  # <index> <the first's words>
  words_right "$1" "$2" "$EPOCHREALTIME" && words_right "$1b" "$(second_words "$1")" "$EPOCHREALTIME"
}
prepare_twocopies() {  # <cell> <index>
  prepare_reader "$@"
  # The first write in the note's folder stops the copy launched now (see FolderWriteLock).
  export CORVELLA_TEST_STOP_WRITING_IN="$notes/$(note_id "$2")"
}
start_twocopies() {  # <cell> <index>
  unset CORVELLA_TEST_STOP_WRITING_IN
  local id
  id=$(note_id "$2")
  : >"$(second_words "$2")"
  open_and_type "$1" "$2" 2
  stopped "$app_pid" && { cell_fail "$1" "the first copy stopped before its save"; kill -CONT "$app_pid"; return; }
  xdotool windowfocus "$library"
  xdotool key Escape
  if ! wait_for 300 stopped "$app_pid" || ! folder_held "$notes/$id"; then
    cell_fail "$1" "the first copy's save did not stop inside its write of the note"
    kill -CONT "$app_pid"
    return
  fi
  as_second launch_second "$2"
  as_second open_note "$id"
  as_second edit_note "$2" "c$2bgo"
  as_second type_for "$1" "$2" 2 "c$2b" "$(second_words "$2")"
  as_second eval 'xdotool windowfocus "$library"; xdotool key Escape'
  # Its write waits for the folder within its bound, then fails, to be tried again.
  as_second eval 'wait_for_line 300 "$log" "another copy of Corvella is writing"' ||
    cell_fail "$1" "the second copy's save was not refused while the first held the folder"
  [ -z "$(/usr/bin/python3 "$here/notes_on_disk.py" words "$notes" "\\bc$2bw[0-9]+\\b" "$id")" ] ||
    cell_fail "$1" "the second copy wrote past the first, which held the folder"
  kill -CONT "$app_pid"
  # The first renames its version in; the second's next try meets it.
  wait_for 600 both_saved "$2" "${words_of[$1]}" ||
    cell_fail "$1" "the two saves did not both reach the note: $words_wrong"
  as_second quit_second
}
check_twocopies() {  # <cell> <index>
  check_reader "$1" "$2"
  judge_words "$2b" "$(second_words "$2")" "$(required_before "$1")"
  [ -z "$words_wrong" ] || cell_fail "$1" "the second copy's words: $words_wrong"
}
recheck_twocopies() {
  recheck_reader
  local index=0 cell
  for cell in "${cells[@]}"; do
    index=$((index + 1))
    [[ $cell == twocopies/* ]] && [ -z "${reasons[$cell]:-}" ] || continue
    judge_words "${index}b" "$(second_words "$index")" "$(required_before "$cell")"
    [ -z "$words_wrong" ] || { reasons[$cell]="at a later launch: the second copy's words: $words_wrong"; echo "FAIL: $cell: ${reasons[$cell]}"; }
  done
}

recordings() { /usr/bin/python3 "$here/notes_on_disk.py" recordings "$notes"; }
start_dictation() {  # <cell> <index>
  open_note "$anchor"
  recordings >"$work/recordings.$2"
  recordings_before[$1]=$(wc -l <"$work/recordings.$2")
  local reply
  reply=$(call StartDictation)
  grep -q "method return" <<<"$reply" || { cell_fail "$1" "StartDictation answered: $reply"; return; }
  wait_for_line 300 "$log" "capture live" || { cell_fail "$1" "the dictation did not start"; return; }
  started_of[$1]=$EPOCHREALTIME
  sleep "$(work_seconds "$1")"
}
check_dictation() {  # <cell> <index>
  local cell="$1" want=$((recordings_before[$1] + 1)) have shortest newest held
  wait_for 100 eval '[ "$(recordings | wc -l)" -ge "$want" ] && [ -z "$(find "$data/Dictation in progress" -name "*.caf" 2>/dev/null)" ]'
  have=$(recordings | wc -l)
  [ "$have" -ge "$want" ] || cell_fail "$cell" "the dictation's recording was lost"
  [ "$have" -le "$want" ] || cell_fail "$cell" "the dictation's recording is there $((have - want + 1)) times"
  [ -z "$(find "$data/Dictation in progress" -name '*.caf' 2>/dev/null)" ] || cell_fail "$cell" "a spool was left over"
  if [ "$have" -eq "$want" ] && [ -n "${started_of[$cell]:-}" ]; then
    held=$(echo "${end_at[$cell]} - ${started_of[$cell]}" | bc)
    newest=$(recordings | grep -v -F -f <(cut -d' ' -f1 "$work/recordings.$2") | awk '{print $2}')
    shortest=$(echo "$held - 5" | bc)
    orderly "$cell" && shortest=$(echo "$held - 1" | bc)
    [ "$(echo "$newest >= $shortest" | bc)" = 1 ] || cell_fail "$cell" "the recording holds $newest s of $held s"
  fi
  recordings_checked=$(recordings | wc -l)
}
# A recording a launch took back is not taken back twice.
recheck_dictation() {
  local now
  now=$(recordings | wc -l)
  [ "$now" -eq "${recordings_checked:-$now}" ] || fail "a later launch made $((now - recordings_checked)) recording(s) more"
}

start_flood() {  # <cell> <index>
  open_note "$anchor"
  words_of[$1]="$work/flood.$2"
  /usr/bin/python3 "$here/capture_flood.py" "$flood_size" "c$2f" >"${words_of[$1]}" 2>&1 &
  flood_pid=$!
  track "$flood_pid"
  wait_for_line 300 "${words_of[$1]}" sent -x || fail "the flood was not sent"
}
before_end_flood() { sleep 0.08; }
check_flood() {  # <cell> <index>
  local kept
  kept=$(grep -c $'\tkept$' "${words_of[$1]}")
  grep $'\tkept$' "${words_of[$1]}" | awk '{print 0, $1}' >"$work/kept.$2"
  check_words "$1" "$2" "$work/kept.$2" 1
  echo "   $1: $kept of $flood_size captures were answered as kept"
}
# A checked flood's 2,000 notes would slow every launch after it.
tidy_flood() { /usr/bin/python3 "$here/notes_on_disk.py" drop "$notes" "\\bc${2}f[0-9]+\\b"; }

chosen=("${@:2}")
[ ${#chosen[@]} -gt 0 ] || chosen=("${workloads[@]}")
for w in "${chosen[@]%%/*}"; do has_function "start_$w" || fail "no workload $w (there are: ${workloads[*]})"; done
run_matrix "${chosen[@]}"
