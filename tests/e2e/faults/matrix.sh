# Sourced by fault_matrix_e2e.sh: what runs its cells. The sourcing script defines, for each workload <w>,
#   start_<w> <cell> <index>   the work under way while the application runs (returns when it should end);
#   check_<w> <cell> <index>   its check, at the launch after the end;
#   and where it needs them: prepare_<w> <cell> <index> (before the cell's launch), before_end_<w> <cell>
#   <index> (the folder in its state, right before the end), tidy_<w> <cell> <index>
#   (the application down, after the cell's check), recheck_<w> (at a launch after all the checks: nothing
#   comes back twice), launch_with[<w>]=models (the speech models are installed, and its launches wait for them);
# an `end_<e> <cell>` function for each end, and the arrays `ends` and `folders` (and, where a workload is
# about some of them only, `folders_of[<w>]` and `ends_of[<w>]`); then calls
# run_matrix <workload>[/<folder>]....
# The data folder is a small filesystem of its own in a private mount namespace; where namespaces are not
# allowed the script skips (status 77).
if [ -z "${CORVELLA_FAULT_MATRIX_NAMESPACE:-}" ]; then
  unshare -m --propagation private true 2>/dev/null || { echo "SKIP: no private mount namespace here"; exit 77; }
  CORVELLA_FAULT_MATRIX_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
matrix_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

fail() {
  echo "FAIL: the harness: $*" >&2
  [ -f "${log:-}" ] && sed 's/^/app: /' "$log" >&2
  print_table
  exit 1
}
source "$matrix_here/../session.sh"
source "$matrix_here/../tray.sh"
# Each cell's failure is noted and the run goes on: no step ends it on its own.
trap - ERR
set +E

use_private_home
export OMP_WAIT_POLICY=PASSIVE
start_session_bus
ready_for_dictation without-models

# The data folder: a filesystem of its own, so that it can be made read-only or full under the running
# application. Read-only is a read-only mount laid over it (files the application holds open stay
# writable, as on a filesystem remounted read-only under it).
data="$XDG_DATA_HOME/Corvella"
notes="$data/Notes"
mkdir -p "$data"
mount -t tmpfs -o size=128m,mode=700 corvella-data "$data" || fail "could not mount the data folder"
folder_state=writable
set_folder() {  # writable | readonly | full
  # A workload may set its cell's state early (before a save it means to fail).
  [ "$1" != "$folder_state" ] || return 0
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
  cp "$work"/app.*.log "$work"/second.*.log "$work"/words.* "$work"/flood.* "$CORVELLA_E2E_SHOTS/" 2>/dev/null
  cp -r "$data/Notes" "$CORVELLA_E2E_SHOTS/" 2>/dev/null
  find "$work" -path '*/Crash Reports/*' -type f -exec cp {} "$CORVELLA_E2E_SHOTS/" \; 2>/dev/null
}
trap 's=$?; keep_for_study; unmount_data; (exit $s); cleanup' EXIT

# ---- cells -------------------------------------------------------------------------------------------
cells=()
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
declare -p folders_of >/dev/null 2>&1 || declare -A folders_of=()
declare -p ends_of >/dev/null 2>&1 || declare -A ends_of=()
# The cells of these workloads (or of one folder state of a workload: <workload>/<folder>), each end and
# folder, that CORVELLA_FAULT_MATRIX_CELLS picks (all without it).
pick_cells() {  # <workload>[/<folder>]...
  local workload folder end cell wanted pattern chain
  for chain in "$@"; do
    workload=${chain%%/*}
    # A workload may name the folder states and the ends it is about (folders_of, ends_of); else every one.
    local -a its_folders its_ends
    read -r -a its_folders <<<"${folders_of[$workload]:-${folders[*]}}"
    read -r -a its_ends <<<"${ends_of[$workload]:-${ends[*]}}"
    if [[ $chain == */* ]]; then
      [[ " ${its_folders[*]} " == *" ${chain#*/} "* ]] || fail "$workload has no cells with the folder ${chain#*/}"
      its_folders=("${chain#*/}")
    fi
    for folder in "${its_folders[@]}"; do
      for end in "${its_ends[@]}"; do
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
gone() { ! kill -0 "$1" 2>/dev/null; }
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
  start_display 1280x800
  display_pid=${pids[-1]}
  start_tray_host
  "$app" --autostart >"$log" 2>&1 &
  app_pid=$!
  track "$app_pid"
  wait_for_line 1200 "$log" "dictation armed" || fail "launch $launches: dictation was not armed"
  [ "${1:-}" != models ] || wait_for_line 1200 "$log" "models loaded" || fail "launch $launches: the models did not load"
  wait_for 300 on_bus || fail "launch $launches: the application did not take its name on the bus"
  wait_for 150 icon_window >/dev/null || fail "launch $launches: no tray icon"
}
# Ended by the harness, which expects status 0.
quit_cleanly() {
  local status=0
  kill -TERM "$app_pid"
  wait "$app_pid" || status=$?
  forget_pid "$app_pid"
  for p in "$trayer_pid" "$display_pid"; do stop_pid "$p"; done
  [ "$status" -eq 0 ] || fail "launch $launches, asked to quit, ended with status $status"
}
# The library window showing note <id> in the reader; sets `library` to its window.
open_note() {  # <id>
  local reply
  reply=$(call OpenNote string:"$1")
  grep -q "method return" <<<"$reply" || fail "opening note $1 answered: $reply"
  wait_for 100 eval 'library=$(library_window); [ -n "$library" ]' || fail "the library window did not open"
}

# The reader turned to note <id>, as the launch's log says. Opened one after the other without it, two notes
# could come up the other way round: the calls are answered side by side.
shown_count() { grep -c -F "the reader shows note $1" "$log" || true; }
shown_more() { [ "$(shown_count "$1")" -gt "$2" ]; }
show_note() {  # <id>
  local before
  before=$(shown_count "$1")
  # The note it shows already is not shown again.
  if [ "$(grep -F "the reader shows note" "$log" | tail -n1 | sed 's/.*the reader shows note //')" = "$1" ]; then
    open_note "$1"
    return
  fi
  open_note "$1"
  wait_for 300 shown_more "$1" "$before" || fail "the reader did not turn to note $1"
}
# Where the reader keeps typing of note <id> not yet in its file (a draft each folder may hold).
no_draft_of() { [ -z "$(find "$HOME" "$XDG_RUNTIME_DIR" -path "*/Drafts/$1.json" 2>/dev/null)" ]; }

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
note_id() { printf '0A0C4E11-0000-4000-8000-%012d' "$1"; }

# ---- ends --------------------------------------------------------------------------------------------
declare -A end_at=()
orderly() { [ "$(cut -d/ -f2 <<<"$1")" != sigkill ]; }
# How long a cell works before its end: a sudden end must keep what is 5 s older, so it works longer.
work_seconds() {  # <cell>
  if orderly "$1"; then echo 3; else echo 6.5; fi
}
end_app() {  # <cell> <end>
  local cell="$1"
  end_at[$cell]=$EPOCHREALTIME
  "end_$2" "$cell"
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
# Work from before this time must be kept: all of it after an orderly end, else what is 5 s older.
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
# Words of cell <index> in the notes (or in note <id> only): every required one exactly once, none twice. Sets
# `words_wrong` to what is not so (empty when all is well).
judge_words() {  # <index> <"<time> <word>" lines> <words from before this time are required> [<id>]
  local counts word t times missing=0 twice=0 first_missing=""
  words_wrong=""
  counts=$(/usr/bin/python3 "$matrix_here/notes_on_disk.py" words "$notes" "\\bc$1[wf][0-9]+\\b" ${4:+"$4"})
  local -A count=()
  while read -r word times; do [ -n "$word" ] && count[$word]=$times; done <<<"$counts"
  while read -r t word; do
    [ -n "$word" ] || continue
    times=${count[$word]:-0}
    if [ "$times" -eq 0 ] && [ "$(echo "$t <= $3" | bc)" = 1 ]; then
      missing=$((missing + 1))
      [ -n "$first_missing" ] || first_missing=$word
    fi
  done <"$2"
  for word in "${!count[@]}"; do [ "${count[$word]}" -le 1 ] || twice=$((twice + 1)); done
  # A word the notes hold that was never recorded says the word lost reached the application otherwise.
  local strangers
  strangers=$(comm -23 <(printf '%s\n' "${!count[@]}" | sed '/^$/d' | sort) <(awk '{print $2}' "$2" | sort) | head -n3 | tr '\n' ' ')
  [ $missing -eq 0 ] ||
    words_wrong="$missing word(s) lost (the first: $first_missing${strangers:+; never recorded: ${strangers% }})"
  [ $twice -eq 0 ] || words_wrong="${words_wrong:+$words_wrong; }$twice word(s) there more than once"
}
words_right() { judge_words "$@"; [ -z "$words_wrong" ]; }
check_words() {  # <cell> <index> <"<time> <word>" lines> <words from before this time are required>
  judge_words "${@:2}"
  [ -z "$words_wrong" ] || cell_fail "$1" "$words_wrong"
}
check_cell() {  # <cell> <index>: at the launch after its end
  local cell="$1"
  check_crash_reports "$cell"
  "check_${cell%%/*}" "$cell" "$2"
  checked[$cell]=1
  if [ -n "${reasons[$cell]:-}" ]; then echo "FAIL: $cell: ${reasons[$cell]}"; else echo "ok: $cell"; fi
}
has_function() { [ "$(type -t "$1")" = function ]; }

# ---- the run -----------------------------------------------------------------------------------------
# Each cell of the chain in turn: a launch checks the cell before it, then works and is ended. One launch
# after the last checks it; one launch more is the workloads' recheck.
run_matrix() {  # <workload>[/<folder>]...
  pick_cells "$@"
  [ ${#cells[@]} -gt 0 ] || fail "no cell of $* matches CORVELLA_FAULT_MATRIX_CELLS=${CORVELLA_FAULT_MATRIX_CELLS:-}"
  # The speech models only for a chain that dictates: with them every launch loads the network runtime,
  # more CPU than the rest of the launch.
  for cell in "${cells[@]}"; do
    [ "${launch_with[${cell%%/*}]:-}" != models ] || { install_tiny_models; break; }
  done
  local started previous="" previous_index=0 index=0 cell workload end folder check
  started=$(date +%s)
  for cell in "${cells[@]}"; do
    index=$((index + 1))
    IFS=/ read -r workload end folder <<<"$cell"
    echo "== $cell"
    ! has_function "prepare_$workload" || "prepare_$workload" "$cell" "$index"
    # shellcheck disable=SC2086
    launch ${launch_with[$workload]:-}
    [ -z "$previous" ] || check_cell "$previous" "$previous_index"
    "start_$workload" "$cell" "$index"
    set_folder "$folder"
    ! has_function "before_end_$workload" || "before_end_$workload" "$cell" "$index"
    end_app "$cell" "$end"
    set_folder writable
    [ -z "$previous" ] || ! has_function "tidy_${previous%%/*}" || "tidy_${previous%%/*}" "$previous" "$previous_index"
    previous=$cell previous_index=$index
  done
  launch
  check_cell "$previous" "$previous_index"
  quit_cleanly
  local rechecks=()
  for workload in $(printf '%s\n' "${@%%/*}" | sort -u); do
    ! has_function "recheck_$workload" || rechecks+=("recheck_$workload")
  done
  if [ ${#rechecks[@]} -gt 0 ]; then
    launch
    for check in "${rechecks[@]}"; do "$check"; done
    quit_cleanly
  fi
  echo "the matrix ($*) took $(($(date +%s) - started)) s on $(nproc) cores"
  print_table
  [ -z "$(for c in "${cells[@]}"; do echo -n "${reasons[$c]:-}"; done)" ]
}
