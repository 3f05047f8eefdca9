#!/usr/bin/env bash
# End to end, however the application ends while the user works, nothing they gave it is lost and
# nothing crashes. Each cell of the matrix is a workload, an end, and the state of the data folder at
# that end:
#   workloads  reader:    a note open in the reader, words typed into it without a pause until the end
#                         (each word unique, the time it was typed recorded);
#              dictation: a hands-free dictation (started as the desktop's shortcut starts it) recording
#                         the microphone's tone until the end; what must be kept is its recording;
#              flood:     2,000 captures sent over the session bus at once, the end 0.08 s after the
#                         last was sent; what must be kept is every capture answered as kept.
#   ends       tray (Quit in the tray menu), ctrlq (Ctrl+Q in the library window), sigterm, burst
#              (ten SIGTERMs within about 100 ms), sigkill, display (the X server killed).
#   folders    writable; readonly (a read-only mount laid over it just before the end); full (its
#              filesystem filled just before the end).
# After the end the folder is made writable again and the application launched again; that launch
# checks the cell, then serves the next one. A cell passes when:
#   - the end gave its status: 0, or death by signal 9 for sigkill; no crash (a crash signal, a crash
#     report, the exit log's crash line) and a quit within 20 s;
#   - reader: every word typed more than 5 s before the end is in the note exactly once, and for an
#     orderly end (all but sigkill) every word typed; no word twice. The note is opened again first
#     (the reader takes back typing a sudden end left unsaved) and left (which saves it);
#   - dictation: exactly one new note holds a recording, at least as long as the dictation minus 5 s
#     (minus 1 s, for buffers in flight, after an orderly end), and no spool is left over;
#   - flood: every capture answered as kept is on disk exactly once, and no capture twice.
# One launch more opens every reader note again and checks the words once more, and that no recording
# was added: nothing comes back twice.
#   CORVELLA_FAULT_MATRIX_CELLS: the cells to run, as patterns of workload/end/folder
#     (e.g. "reader/*/* */sigkill/full"); all 54 by default.
# The data folder is a small filesystem of its own in a private mount namespace; where namespaces are not
# allowed the script skips (status 77).
set -uo pipefail
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$(cd "$here/../../.." && pwd)"
if [ -z "${CORVELLA_FAULT_MATRIX_NAMESPACE:-}" ]; then
  unshare -m --propagation private true 2>/dev/null || { echo "SKIP: no private mount namespace here"; exit 77; }
  CORVELLA_FAULT_MATRIX_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi

workloads=(reader dictation flood)
ends=(tray ctrlq sigterm burst sigkill display)
folders=(writable readonly full)
typing_seconds=6.5
flood_size=2000

fail() {
  echo "FAIL: the harness: $*" >&2
  [ -f "${log:-}" ] && sed 's/^/app: /' "$log" >&2
  print_table
  exit 1
}
source "$here/../session.sh"
source "$here/../tray.sh"
# Each cell's failure is noted and the run goes on: no step ends it on its own.
trap - ERR
set +E

use_private_home
export OMP_WAIT_POLICY=PASSIVE
start_session_bus
ready_for_dictation

# The data folder: a filesystem of its own, so that it can be made read-only or full under the running
# application. Read-only is a read-only mount laid over it (files the application holds open stay
# writable, as on a filesystem remounted read-only under it).
data="$XDG_DATA_HOME/Corvella"
notes="$data/Notes"
mkdir -p "$data"
mount -t tmpfs -o size=128m,mode=700 corvella-data "$data" || fail "could not mount the data folder"
folder_state=writable
set_folder() {  # writable | readonly | full
  case "$1" in
    readonly)
      # Made read-only in two steps: the remount fails while a file opened through the new mount is
      # being written (the application writing as it runs), so it is tried again.
      mount --bind "$data" "$data" || fail "could not lay a mount over the data folder"
      wait_for 20 mount -o remount,bind,ro "$data" 2>/dev/null || fail "could not make the data folder read-only"
      ;;
    full)
      local free
      free=$(df --output=avail -B1 "$data" | tail -n1)
      fallocate -l "$((free - 65536))" "$data/.filler" 2>/dev/null || true
      cat /dev/zero >>"$data/.filler" 2>/dev/null
      ;;
    writable)
      case "$folder_state" in
        readonly) umount "$data" || fail "could not make the data folder writable again" ;;
        full) rm -f "$data/.filler" ;;
      esac
      ;;
  esac
  folder_state="$1"
}
unmount_data() {
  [ "$folder_state" != readonly ] || umount "$data" 2>/dev/null
  umount "$data" 2>/dev/null
}
# CORVELLA_E2E_SHOTS=<folder>: the launches' logs and the notes are kept there.
keep_for_study() {
  [ -n "${CORVELLA_E2E_SHOTS:-}" ] || return 0
  mkdir -p "$CORVELLA_E2E_SHOTS"
  cp "$work"/app.*.log "$work"/words.* "$work"/flood.* "$CORVELLA_E2E_SHOTS/" 2>/dev/null
  cp -r "$data/Notes" "$CORVELLA_E2E_SHOTS/" 2>/dev/null
}
trap 's=$?; keep_for_study; unmount_data; (exit $s); cleanup' EXIT

# ---- cells -------------------------------------------------------------------------------------------
cells=()
for workload in "${workloads[@]}"; do
  for folder in "${folders[@]}"; do
    for end in "${ends[@]}"; do
      cell="$workload/$end/$folder"
      if [ -n "${CORVELLA_FAULT_MATRIX_CELLS:-}" ]; then
        wanted=0
        for pattern in $CORVELLA_FAULT_MATRIX_CELLS; do
          # shellcheck disable=SC2053
          [[ $cell == $pattern ]] && wanted=1
        done
        [ $wanted = 1 ] || continue
      fi
      cells+=("$cell")
    done
  done
done
[ ${#cells[@]} -gt 0 ] || fail "no cell matches CORVELLA_FAULT_MATRIX_CELLS=$CORVELLA_FAULT_MATRIX_CELLS"
declare -A reasons=() checked=()
cell_fail() {  # <cell> <reason>
  reasons[$1]="${reasons[$1]:+${reasons[$1]}; }$2"
}
print_table() {
  local c failed=0
  echo
  echo "Fault matrix (workload/end/folder):"
  for c in "${cells[@]}"; do
    if [ -z "${checked[$c]:-}" ]; then
      printf '  %-28s %s\n' "$c" "not run"
    elif [ -n "${reasons[$c]:-}" ]; then
      printf '  %-28s FAIL: %s\n' "$c" "${reasons[$c]}"
      failed=$((failed + 1))
    else
      printf '  %-28s ok\n' "$c"
    fi
  done
  echo "$failed of ${#cells[@]} cells failed"
}

# ---- launches ----------------------------------------------------------------------------------------
launches=0
log=""
app_pid=""
forget_pid() {  # <pid>: ended, so that nothing kills its number later
  local kept=() p
  for p in "${pids[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  pids=("${kept[@]}")
}
stop_pid() {  # <pid> of ours, ended and forgotten (one that ended with the display may be another's by now)
  ! still_ours "$1" || kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  forget_pid "$1"
}
log_has() { grep -qF -- "$1" "$log"; }
gone() { ! kill -0 "$1" 2>/dev/null; }
on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:com.corvella.app 2>/dev/null | grep -q "boolean true"
}
# A loaded machine may take long to draw a window for the first time: the bound is generous.
call() {  # <method> <args...>: the reply, or the error
  dbus-send --session --print-reply --reply-timeout=120000 --dest=com.corvella.app /com/corvella/app \
    "com.corvella.app.Intents.$1" "${@:2}" 2>&1
}
# A display, a tray host and the application, at login; back when it serves the bus and shows its tray
# icon, and with "models" once dictation can start.
launch() {  # [models]
  launches=$((launches + 1))
  log="$work/app.$launches.log"
  start_display
  display_pid=${pids[-1]}
  # On a busy machine the tray host can die before it docks (its display just started): ask again.
  local try
  for try in 1 2 3; do
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
    trayer_pid=$!
    track "$trayer_pid"
    wait_for 300 xdotool search --class trayer >/dev/null && break
    ! still_ours "$trayer_pid" || kill "$trayer_pid" 2>/dev/null || true
    [ "$try" -lt 3 ] || fail "trayer did not start"
  done
  "$app" --autostart >"$log" 2>&1 &
  app_pid=$!
  track "$app_pid"
  wait_for 600 log_has "dictation armed" || fail "launch $launches: dictation was not armed"
  [ "${1:-}" != models ] || wait_for 600 log_has "models loaded" || fail "launch $launches: the models did not load"
  wait_for 300 on_bus || fail "launch $launches: the application did not take its name on the bus"
  wait_for 150 icon_window >/dev/null || fail "launch $launches: no tray icon"
}
# The library window showing note <id> in the reader; sets `library` to its window.
open_note() {  # <id>
  local reply
  reply=$(call OpenNote string:"$1")
  grep -q "method return" <<<"$reply" || fail "opening note $1 answered: $reply"
  wait_for 100 eval 'library=$(library_window); [ -n "$library" ]' || fail "the library window did not open"
}
library_window() {  # the largest visible window of ours (its title follows what it shows)
  local w
  for w in $(xdotool search --onlyvisible --class corvella 2>/dev/null || true); do
    xwininfo -id "$w" | awk -v w="$w" '/Width:/ {x=$2} /Height:/ {y=$2} END {if (x >= 600) print x * y, w}'
  done | sort -n | tail -n1 | cut -d' ' -f2
}
lib_x() { xwininfo -id "$library" | awk '/Absolute upper-left X:/ {print $4}'; }
lib_y() { xwininfo -id "$library" | awk '/Absolute upper-left Y:/ {print $4}'; }

# A note of the library, written while the application is not running.
new_note() {  # <id> <title> <body>
  mkdir -p "$notes/$1"
  cat >"$notes/$1/note.json" <<NOTE
{"id": "$1", "kind": "memo", "title": "$2", "body": "$3",
 "createdAt": "2026-01-05T10:00:00Z", "updatedAt": "2026-01-05T10:00:00Z", "captureState": "filed",
 "source": {"kind": "memo", "capturedAt": "2026-01-05T10:00:00Z", "attachmentNames": []}}
NOTE
}
anchor=0A0C4E11-0000-4000-8000-0000000000AA
new_note "$anchor" "Anchor" "The note the reader turns to."

# ---- workloads ---------------------------------------------------------------------------------------
declare -A note_of=() words_of=() end_at=() recordings_before=() started_of=()
note_id() { printf '0A0C4E11-0000-4000-8000-%012d' "$1"; }

# Typing until `typing_stop` is touched: one word at a time, each recorded once xdotool has sent it.
type_words() {  # <token prefix> <words file>
  local n=0
  while [ ! -e "$work/typing_stop" ]; do
    n=$((n + 1))
    word=$(printf '%sw%03d' "$1" "$n")
    xdotool type --delay 25 " $word" 2>/dev/null || break
    echo "$(date +%s.%N) $word" >>"$2"
  done
}

start_reader() {  # <cell> <index>
  local id
  id=$(note_id "$2")
  note_of[$1]=$id
  words_of[$1]="$work/words.$2"
  open_note "$id"
  # "Edit", above the body, puts the caret in it. A busy launch may not have drawn the reader when the
  # click comes: a word typed shows whether the editor took it (its draft lands on disk soon after).
  local x y typing=no
  for _ in 1 2 3 4; do
    sleep 1
    x=$(lib_x) y=$(lib_y)
    xdotool windowfocus "$library"
    xdotool mousemove "$((x + 300))" "$((y + 261))" click 1
    sleep 0.5
    xdotool key ctrl+End type " c$2go"
    wait_for 50 grep -rqF "c$2go" "$HOME" "$XDG_RUNTIME_DIR" 2>/dev/null && { typing=yes; break; }
  done
  [ $typing = yes ] || fail "nothing typed reached the note in the reader"
  [ -z "${CORVELLA_E2E_SHOTS:-}" ] || { mkdir -p "$CORVELLA_E2E_SHOTS"; /usr/bin/python3 "$here/../screenshot.py" "$CORVELLA_E2E_SHOTS/reader.$2.png"; }
  rm -f "$work/typing_stop"
  type_words "c$2" "${words_of[$1]}" &
  typing_pid=$!
  sleep "$typing_seconds"
  touch "$work/typing_stop"
  wait "$typing_pid"
  sleep 0.2
}

recordings() { /usr/bin/python3 "$here/notes_on_disk.py" recordings "$notes"; }
start_dictation() {  # <cell> <index>
  open_note "$anchor"
  recordings >"$work/recordings.$2"
  recordings_before[$1]=$(wc -l <"$work/recordings.$2")
  local reply
  reply=$(call StartDictation)
  grep -q "method return" <<<"$reply" || { cell_fail "$1" "StartDictation answered: $reply"; return; }
  wait_for 300 log_has "capture live" || { cell_fail "$1" "the dictation did not start"; return; }
  started_of[$1]=$(date +%s.%N)
  sleep "$typing_seconds"
}

start_flood() {  # <cell> <index>
  open_note "$anchor"
  words_of[$1]="$work/flood.$2"
  /usr/bin/python3 "$here/capture_flood.py" "$flood_size" "c$2f" >"${words_of[$1]}" 2>&1 &
  flood_pid=$!
  track "$flood_pid"
  wait_for 300 grep -qx sent "${words_of[$1]}" || fail "the flood was not sent"
}

# ---- ends --------------------------------------------------------------------------------------------
end_app() {  # <cell> <end>
  local cell="$1"
  end_at[$cell]=$(date +%s.%N)
  case "$2" in
    tray) quit_from_tray || cell_fail "$cell" "the tray menu did not open" ;;
    ctrlq)
      xdotool windowfocus "$library" 2>/dev/null
      xdotool key ctrl+q
      ;;
    sigterm) kill -TERM "$app_pid" ;;
    burst) for _ in 1 2 3 4 5 6 7 8 9 10; do kill -TERM "$app_pid" 2>/dev/null; sleep 0.008; done ;;
    sigkill) kill -KILL "$app_pid" ;;
    display) kill -KILL "$display_pid" ;;
  esac
  local status=0
  timeout 20 tail --pid="$app_pid" -f /dev/null
  if ! gone "$app_pid"; then
    cell_fail "$cell" "the application had not quit 20 s after the end"
    kill -KILL "$app_pid"
  fi
  wait "$app_pid" || status=$?
  forget_pid "$app_pid"
  crash_status "$status" "the application, ended by $2 ($cell),"
  local expected=0
  [ "$2" != sigkill ] || expected=137
  [ "$status" -eq "$expected" ] || cell_fail "$cell" "exit status $status, not $expected"
  if grep -a -q -E 'com\.corvella\.ExitLog: ended by signal (4|6|7|8|11) ' "$log"; then
    cell_fail "$cell" "$(grep -a -m1 -E 'ended by signal' "$log" | sed 's/.*ExitLog: //')"
  fi
  ! grep -q "exit() was called" "$log" || cell_fail "$cell" "Qt called exit() in the middle of the quit"
  # The flood hears the rest of its answers (or their failure, the application gone) before it goes.
  if [ -n "${flood_pid:-}" ]; then
    wait_for 100 gone "$flood_pid"
    stop_pid "$flood_pid"
    flood_pid=""
  fi
  for p in "$trayer_pid" "$display_pid"; do stop_pid "$p"; done
}

# ---- checks at the next launch -----------------------------------------------------------------------
orderly() { [ "$(cut -d/ -f2 <<<"$1")" != sigkill ]; }
# Typing from before this time must be kept: all of it after an orderly end, else what is 5 s older.
required_before() {  # <cell>
  if orderly "$1"; then echo "${end_at[$1]} + 3600"; else echo "${end_at[$1]} - 5"; fi
}
declare -A seen_reports=()
check_crash_reports() {  # <cell>: reports left since the last look are the cell's
  local f
  while IFS= read -r -d '' f; do
    [ -z "${seen_reports[$f]:-}" ] || continue
    seen_reports[$f]=1
    cell_fail "$1" "a crash report: $(/usr/bin/python3 "$crash_watch_here/crash_report.py" "$f" 2>&1 | head -n3 | tr '\n' ' ')"
  done < <(find "$work" -path '*/Crash Reports/crash-*.report' -type f -print0 2>/dev/null)
  while IFS= read -r -d '' f; do
    [ -z "${seen_reports[$f]:-}" ] && grep -q '"terminationReason"' "$f" 2>/dev/null || continue
    seen_reports[$f]=1
    cell_fail "$1" "the launch after it archived a crash: $(basename "$f")"
  done < <(find "$work" -path '*/Corvella/Diagnostics/*.json' -type f -print0 2>/dev/null)
}
# Words of cell <cell> in the notes: every required one exactly once, none twice.
check_words() {  # <cell> <index> <"<time> <word>" lines> <words from before this time are required>
  local cell="$1" counts word t times missing=0 twice=0 first_missing=""
  counts=$(/usr/bin/python3 "$here/notes_on_disk.py" words "$notes" "\\bc$2[wf][0-9]+\\b")
  local -A count=()
  while read -r word times; do [ -n "$word" ] && count[$word]=$times; done <<<"$counts"
  while read -r t word; do
    [ -n "$word" ] || continue
    times=${count[$word]:-0}
    if [ "$times" -eq 0 ] && [ "$(echo "$t <= $4" | bc)" = 1 ]; then
      missing=$((missing + 1))
      [ -n "$first_missing" ] || first_missing=$word
    fi
  done <"$3"
  for word in "${!count[@]}"; do [ "${count[$word]}" -le 1 ] || twice=$((twice + 1)); done
  [ $missing -eq 0 ] || cell_fail "$cell" "$missing word(s) lost (the first: $first_missing)"
  [ $twice -eq 0 ] || cell_fail "$cell" "$twice word(s) there more than once"
}
check_cell() {  # <cell> <index>: at the launch after its end
  local cell="$1" workload
  workload=$(cut -d/ -f1 <<<"$cell")
  check_crash_reports "$cell"
  case "$workload" in
    reader)
      # Opened, the reader takes back typing left unsaved; turned to another note, it saves it.
      open_note "${note_of[$cell]}"
      sleep 1
      open_note "$anchor"
      sleep 1
      check_words "$cell" "$2" "${words_of[$cell]}" "$(required_before "$cell")"
      ;;
    dictation)
      local want=$((recordings_before[$cell] + 1)) have shortest newest held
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
      ;;
    flood)
      local kept
      kept=$(grep -c $'\tkept$' "${words_of[$cell]}")
      grep $'\tkept$' "${words_of[$cell]}" | awk '{print 0, $1}' >"$work/kept.$2"
      check_words "$cell" "$2" "$work/kept.$2" 1
      echo "   $cell: $kept of $flood_size captures were answered as kept"
      ;;
  esac
  checked[$cell]=1
  if [ -n "${reasons[$cell]:-}" ]; then echo "FAIL: $cell: ${reasons[$cell]}"; else echo "ok: $cell"; fi
}

# ---- the run -----------------------------------------------------------------------------------------
started=$(date +%s)
previous=""
previous_index=0
index=0
for cell in "${cells[@]}"; do
  index=$((index + 1))
  IFS=/ read -r workload end folder <<<"$cell"
  echo "== $cell"
  [ "$workload" != reader ] || new_note "$(note_id "$index")" "Cell $index" "Typed:"
  if [ "$workload" = dictation ]; then launch models; else launch; fi
  [ -z "$previous" ] || check_cell "$previous" "$previous_index"
  case "$workload" in
    reader) start_reader "$cell" "$index" ;;
    dictation) start_dictation "$cell" "$index" ;;
    flood) start_flood "$cell" "$index" ;;
  esac
  set_folder "$folder"
  [ "$workload" != flood ] || sleep 0.08
  end_app "$cell" "$end"
  set_folder writable
  # A checked flood's 2,000 notes would slow every launch after it.
  [[ $previous != flood/* ]] || /usr/bin/python3 "$here/notes_on_disk.py" drop "$notes" "\\bc${previous_index}f[0-9]+\\b"
  previous=$cell previous_index=$index
done
launch
check_cell "$previous" "$previous_index"
quit_cleanly() {
  local status=0
  kill -TERM "$app_pid"
  wait "$app_pid" || status=$?
  forget_pid "$app_pid"
  for p in "$trayer_pid" "$display_pid"; do stop_pid "$p"; done
  [ "$status" -eq 0 ] || fail "launch $launches, asked to quit, ended with status $status"
}
quit_cleanly

# One launch more: typing and recordings a launch took back are not taken back twice.
recordings_then=$(recordings | wc -l)
launch
index=0
for cell in "${cells[@]}"; do
  index=$((index + 1))
  [[ $cell == reader/* ]] || continue
  open_note "${note_of[$cell]}"
  sleep 0.5
  open_note "$anchor"
  sleep 0.5
  [ -z "${reasons[$cell]:-}" ] || continue
  check_words "$cell" "$index" "${words_of[$cell]}" "$(required_before "$cell")"
  if [ -n "${reasons[$cell]:-}" ]; then
    reasons[$cell]="at a later launch: ${reasons[$cell]}"
    echo "FAIL: $cell: ${reasons[$cell]}"
  fi
done
[ "$(recordings | wc -l)" -eq "$recordings_then" ] || fail "a later launch made $(($(recordings | wc -l) - recordings_then)) recording(s) more"
quit_cleanly
echo "the matrix took $(($(date +%s) - started)) s on $(nproc) cores"
print_table
[ -z "$(for c in "${cells[@]}"; do echo -n "${reasons[$c]:-}"; done)" ]
