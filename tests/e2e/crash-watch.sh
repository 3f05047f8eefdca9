# Sourced by end-to-end scripts. A bad end of the application (a crash, an exit() in the middle of its run,
# a quit that overran its grace, a terminate) is a fault even when the test's retry passes: every one seen
# here is printed and added to $CORVELLA_CRASH_LEDGER (set by scripts/run-tests.sh), which fails the whole
# run.
crash_watch_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$crash_watch_here/waits.sh"

# The start of process <pid> (clock ticks since boot), which tells it from a later process given the same
# number; fails when there is no such process.
pid_start_time() {  # <pid>
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  # The command name in parentheses may hold spaces: the fields after it are counted.
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  echo "${20}"
}

# Adds processes this script started to `pids`, each with its start time: process numbers are soon given
# again on a busy machine (32,768 of them here), and a number kept after its process ended must never end
# another program (another test's).
declare -gA pid_started
track() {  # <pid>...
  local p
  for p in "$@"; do
    pids+=("$p")
    pid_started[$p]=$(pid_start_time "$p" || true)
  done
}

# Starts <command> in the background with its output in <log>, tracked; sets `started`. The log is emptied
# here first: the command's own redirection empties it only once the child runs, and a wait on the log
# meanwhile reads the lines of the launch before (a SIGTERM then came before the handlers were in).
start_logged() {  # <log> <command>...
  local log="$1"
  shift
  : >"$log"
  "$@" >"$log" 2>&1 &
  started=$!
  track "$started"
}

# Whether <pid> is still the process `track` was given.
still_ours() {  # <pid>
  local now
  now=$(pid_start_time "$1") || return 1
  [ -n "$now" ] && [ "$now" = "${pid_started[$1]:-}" ]
}

# Ends the given processes newest first, each waited for (up to 15 s), as a logout ends its programs: the
# application quits before the display, buses and sound server it runs on go, so that a crash seen at
# quit is its own. Only processes still the ones tracked are ended.
end_newest_first() {  # <pid>...
  local pids=("$@") i state
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    still_ours "${pids[i]}" || continue
    kill "${pids[i]}" 2>/dev/null || continue
    for _ in $(seq 150); do
      state=$(ps -o stat= -p "${pids[i]}" 2>/dev/null) && [ "${state:0:1}" != Z ] || break
      pause 0.1
    done
  done
  wait 2>/dev/null || true
}

crash_record() {  # <what happened>
  ledger_record CRASH "$*"
}

ledger_record() {  # <CRASH|BAD END> <what happened>
  echo "$1 in $(basename "$0"): $2" >&2
  shift
  [ -n "${CORVELLA_CRASH_LEDGER:-}" ] || return 0
  mkdir -p "$CORVELLA_CRASH_LEDGER"
  printf '%s: %s\n' "$(basename "$0")" "$*" >>"$CORVELLA_CRASH_LEDGER/$(basename "$0").$$.txt"
}

# Exit statuses of a death by SIGILL, SIGTRAP (a library's fatal error), SIGABRT, SIGBUS, SIGFPE or SIGSEGV.
crash_status() {  # <exit status> <what ended>
  case "$1" in
    132 | 133 | 134 | 135 | 136 | 139) crash_record "$2 died by signal $(($1 - 128)) (SIG$(kill -l $(($1 - 128))))" ;;
  esac
}

# Crash reports the application left under <folder> (its own, and those a later launch archived),
# the line its exit log writes when a crash ends it, and the lines of the other bad ends: an exit()
# while it ran (a library ending the process mid-quit), a quit past its grace, a terminate. Status 1
# when there was one.
bad_end_lines='com\.corvella\.ExitLog: (exit\(\) was called while the application was running|.*the quit did not finish in time|terminate called)'
crash_scan() {  # <folder>
  local found=0 f
  while IFS= read -r -d '' f; do
    crash_record "a crash report was left: ${f#"$1"/}"
    /usr/bin/python3 "$crash_watch_here/crash_report.py" "$f" >&2 || true
    found=1
  done < <(find "$1" -path '*/Crash Reports/crash-*.report' -type f -print0 2>/dev/null)
  while IFS= read -r -d '' f; do
    if grep -q '"terminationReason"' "$f" 2>/dev/null; then
      crash_record "an earlier launch archived a crash: ${f#"$1"/}"
      found=1
    fi
  done < <(find "$1" -path '*/Corvella/Diagnostics/*.json' -type f -print0 2>/dev/null)
  while IFS= read -r -d '' f; do
    if grep -a -q -E 'com\.corvella\.ExitLog: ended by signal (4|5|6|7|8|11) ' "$f" 2>/dev/null; then
      crash_record "$(grep -a -m1 -E 'com\.corvella\.ExitLog: ended by signal' "$f") (${f#"$1"/})"
      found=1
    fi
    if grep -a -q -E "$bad_end_lines" "$f" 2>/dev/null; then
      ledger_record "BAD END" "$(grep -a -m1 -E "$bad_end_lines" "$f") (${f#"$1"/})"
      found=1
    fi
  done < <(find "$1" -maxdepth 2 -name '*.log' -type f -print0 2>/dev/null)
  return $found
}
