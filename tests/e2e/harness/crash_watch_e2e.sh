#!/usr/bin/env bash
# The end-to-end harness takes every crash and bad end for a fault: a script that sources session.sh fails,
# and the end goes to the run's ledger (which fails the whole run even where ctest's retry passes), when
# the application left a crash report, when a later launch archived one, when its exit log says a crash,
# an exit() while it ran, a quit past its grace or a terminate ended it, or when a step died by a crash
# signal. A step that fails under `set -e` says which it was.
set -euo pipefail
crasher="$1"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# <name> <expected status> <text the ledger holds, or "-" for an empty ledger> <stderr must hold> <body>
case_of() {
  local name="$1" expected="$2" ledgered="$3" said="$4" body="$5" status=0
  cat >"$scratch/$name.sh" <<SCRIPT
set -euo pipefail
fail() { echo "FAIL: \$*" >&2; exit 1; }
. "$here/../session.sh"
use_private_home
$body
SCRIPT
  CORVELLA_CRASH_LEDGER="$scratch/ledger-$name" bash "$scratch/$name.sh" >"$scratch/$name.out" 2>"$scratch/$name.err" ||
    status=$?
  local ledger
  ledger="$(cat "$scratch/ledger-$name"/* 2>/dev/null || true)"
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: $name: status $status, expected $expected"; sed 's/^/  /' "$scratch/$name.err"; failures=$((failures + 1))
  elif [ "$ledgered" = - ] && [ -n "$ledger" ]; then
    echo "FAIL: $name: the ledger holds '$ledger', expected nothing"; failures=$((failures + 1))
  elif [ "$ledgered" != - ] && ! grep -q -F -- "$ledgered" <<<"$ledger"; then
    echo "FAIL: $name: the ledger holds '$ledger', expected '$ledgered'"; failures=$((failures + 1))
  elif [ -n "$said" ] && ! grep -q -F -- "$said" "$scratch/$name.err"; then
    echo "FAIL: $name: stderr lacks '$said':"; sed 's/^/  /' "$scratch/$name.err"; failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

case_of report 1 "a crash report was left: home/.local/share/Corvella/Crash Reports/crash-" "crasherFault" \
  "\"$crasher\" \"\$XDG_DATA_HOME/Corvella/Crash Reports\" >/dev/null || true"
case_of archived 1 "an earlier launch archived a crash" "" \
  "mkdir -p \"\$XDG_DATA_HOME/Corvella/Diagnostics\"
   echo '{\"crashes\":[{\"terminationReason\":\"signal 11 (SIGSEGV)\"}]}' >\"\$XDG_DATA_HOME/Corvella/Diagnostics/a.json\""
case_of exit-log 1 "ended by signal 6 (SIGABRT)" "" \
  "echo 'com.corvella.ExitLog: ended by signal 6 (SIGABRT), a crash report was written' >\"\$work/app.log\""
# The other bad ends the exit log names fail the run too: they are never timing noise.
case_of exit-mid-run 1 "exit() was called while the application was running" "" \
  "echo 'com.corvella.ExitLog: exit() was called while the application was running; from:' >\"\$work/app.log\""
case_of quit-overran 1 "the quit did not finish in time" "" \
  "echo 'com.corvella.ExitLog: ended by signal 15 (SIGTERM), the quit did not finish in time' >\"\$work/app.log\""
case_of quit-overran-display 1 "the quit did not finish in time" "" \
  "echo 'com.corvella.ExitLog: ended, the quit did not finish in time; asked because the display was lost' >\"\$work/app.log\""
case_of terminate 1 "terminate called" "" \
  "echo 'com.corvella.ExitLog: terminate called after an uncaught exception: boom' >\"\$work/app.log\""
case_of signal 0 "died by signal 11 (SIGSEGV)" "" \
  "status=0; bash -c 'kill -SEGV \$\$' || status=\$?; crash_status \"\$status\" 'the helper'"
case_of hang-payload 0 - "" \
  "mkdir -p \"\$XDG_DATA_HOME/Corvella/Diagnostics\"
   echo '{\"hangs\":[{\"duration\":3}]}' >\"\$XDG_DATA_HOME/Corvella/Diagnostics/b.json\"
   echo 'com.corvella.ExitLog: ended by signal 15 (SIGTERM)' >\"\$work/app.log\""
case_of silent-step 1 - 'FAIL: line 6: "false" ended with status 1' "true
false"
case_of silent-step-in-a-function 1 - 'FAIL: line 6: "false" ended with status 1' "step() {
false
}
step"
# Ending the script's processes ends only those still its own: a number kept after its process ended may
# name another program by now (the number here is given to a stranger by telling its start apart).
case_of only-ours-ended 0 - "" \
  "(sleep 60 >/dev/null 2>&1 & echo \$! >\"\$work/stranger\")
   stranger=\$(cat \"\$work/stranger\")
   track \"\$stranger\"
   pid_started[\$stranger]=1
   sleep 60 & ours=\$!
   track \"\$ours\"
   end_newest_first \"\$stranger\" \"\$ours\"
   ! kill -0 \"\$ours\" 2>/dev/null || fail 'a process of ours was left running'
   kill -0 \"\$stranger\" || fail 'a process that was not ours was ended'
   kill \"\$stranger\""

[ "$failures" -eq 0 ] || exit 1
