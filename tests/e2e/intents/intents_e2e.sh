#!/usr/bin/env bash
# End to end: the application runs under a private X server, session bus and stand-in logind, with an
# empty library in a private home.
#   1. a note captured through D-Bus and one captured by a second launch's command line are on disk;
#   2. both are found by the search action over D-Bus and from the command line, and by the GNOME Shell
#      search provider and the KRunner runner; the overview's answers, taken as GNOME Shell takes them
#      (shell_search.py), show every result asked about, a note removed since the search among them;
#   3. blank captures, unknown notes and buckets are refused with their errors; a to-do is added;
#   4. while the session is locked no search answers with notes.
set -euo pipefail
app="$1"
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2; exit 1; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../session.sh"

"$app" --help >"$work/help.txt" || fail "--help failed"
for option in --start-dictation --start-recording --open-note --capture-note --add-task --search-notes; do
  grep -q -- "$option" "$work/help.txt" || fail "--help does not list $option"
done
status=0; "$app" --capture-note two words 2>"$work/usage.err" || status=$?
[ "$status" -eq 2 ] && grep -q "unexpected argument 'words'" "$work/usage.err" || fail "an unquoted text exited $status"
echo "ok: --help lists the actions, and a malformed action is refused"

use_private_home
export XDG_SESSION_ID=c1 OMP_WAIT_POLICY=PASSIVE
onboarded

start_display

# A session bus, and a second bus standing in for the system bus with logind and our session on it.
start_session_bus
start_system_bus
/usr/bin/python3 -m dbusmock --system --template logind >"$work/logind.log" 2>&1 &
track $!
wait_for 100 dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 \
  org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 || fail "the stand-in logind did not start"
dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 \
  org.freedesktop.DBus.Mock.AddSession string:c1 string:seat0 uint32:"$(id -u)" string:"$(id -un)" boolean:true \
  >/dev/null || fail "could not add the session"
session=/org/freedesktop/login1/session/c1

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
track "$app_pid"
wait_for 300 on_bus || fail "the application did not take its name on the session bus"

call() {  # call <interface.method> <args...>: the reply, or the error, on standard output
  local path=/com/corvella/app
  case "$1" in
    org.gnome.Shell.SearchProvider2.*) path=/com/corvella/app/SearchProvider ;;
    org.kde.krunner1.*) path=/com/corvella/app/Runner ;;
  esac
  local method="$1"; shift
  dbus-send --session --print-reply --reply-timeout=20000 --dest=com.corvella.app "$path" "$method" "$@" 2>&1 || true
}
notes_holding() { grep -rl -- "$1" "$XDG_DATA_HOME/Corvella/Notes" 2>/dev/null | grep -c note.json || true; }

# 1. Captures.
reply=$(call com.corvella.app.Intents.CaptureNote string:"Pelican budget review for the spring" string:"")
grep -q '"Kept it in your notes."' <<<"$reply" || fail "the D-Bus capture answered: $reply"
[ "$(notes_holding 'Pelican budget review')" -eq 1 ] || fail "the D-Bus capture is not on disk"
sleep 1  # so that the second note is plainly the newer
out=$(timeout 60 "$app" --capture-note "  Walrus migration counts  " --title "Walrus") || fail "the command-line capture failed"
[ "$out" = "Kept it in your notes." ] || fail "the command-line capture printed: $out"
[ "$(notes_holding 'Walrus migration counts')" -eq 1 ] || fail "the command-line capture is not on disk"
kill -0 "$app_pid" 2>/dev/null || fail "the running instance is gone"
echo "ok: a note captured through D-Bus and one from the command line are in the library"

# 2. Searches.
reply=$(call com.corvella.app.Intents.SearchNotes string:pelican)
grep -q '"Found Pelican budget review for the spring."' <<<"$reply" || fail "the D-Bus search answered: $reply"
walrus=$(grep -rl "Walrus migration counts" "$XDG_DATA_HOME/Corvella/Notes" | head -n1 | xargs dirname | xargs basename)
out=$(timeout 60 "$app" --search-notes WALRUS) || fail "the command-line search failed"
[ "$(head -n1 <<<"$out")" = "Found Walrus." ] || fail "the command-line search printed: $out"
grep -q "^$walrus	.*	Walrus\$" <<<"$out" || fail "the command-line search did not list the note: $out"
reply=$(call com.corvella.app.Intents.SearchNotes string:"")
grep -q '"Found 2 notes. The newest is Walrus."' <<<"$reply" || fail "a blank search answered: $reply"
reply=$(call org.gnome.Shell.SearchProvider2.GetInitialResultSet array:string:walrus,migration)
grep -q "\"$walrus\"" <<<"$reply" || fail "the GNOME search provider found: $reply"
reply=$(call org.gnome.Shell.SearchProvider2.GetResultMetas array:string:"$walrus")
grep -q '"Walrus"' <<<"$reply" || fail "the GNOME search provider described: $reply"
reply=$(call org.kde.krunner1.Match string:walrus)
grep -q "\"$walrus\"" <<<"$reply" && grep -q '"Walrus"' <<<"$reply" || fail "the KRunner runner matched: $reply"
reply=$(call com.corvella.app.Intents.OpenNote string:"$walrus")
grep -q "method return" <<<"$reply" || fail "opening the found note answered: $reply"
echo "ok: both notes are found over D-Bus, from the command line, by GNOME Shell and KRunner, and open"

# 2b. GNOME Shell's overview: each word typed is a term, and the metas are paired with the results by place.
shell() {  # shell <find|show> <arguments...>: its lines into the array `shell_lines`
  /usr/bin/python3 "$here/shell_search.py" "$@" >"$work/shell.out" || return 1
  mapfile -t shell_lines <"$work/shell.out"
}
for capture in "The rocket is fuelled|Launch checklist" "Fuel for the launch, then the rocket|Countdown" \
  "Launch party with cake|Party"; do
  reply=$(call com.corvella.app.Intents.CaptureNote string:"${capture%%|*}" string:"${capture##*|}")
  grep -q '"Kept it in your notes."' <<<"$reply" || fail "the capture of ${capture##*|} answered: $reply"
done
shell find rocket launch || fail "the shell's search failed"
found=("${shell_lines[@]}")
[ "${#found[@]}" -eq 2 ] || fail "the terms rocket and launch found ${#found[@]} notes: ${found[*]}"
shell show "${found[@]}" "$walrus" || fail "the shell showed none of ${found[*]} $walrus"
shown=("${shell_lines[@]}")
[ "${shown[0]}" = "${found[0]}	Countdown" ] && [ "${shown[1]}" = "${found[1]}	Launch checklist" ] &&
  [ "${shown[2]}" = "$walrus	Walrus" ] || fail "the shell showed: ${shown[*]}"
# A note removed between the search and the shell's asking for its meta.
rm -r "$XDG_DATA_HOME/Corvella/Notes/${found[0]}"
countdown_gone() { call com.corvella.app.Intents.SearchNotes string:countdown | grep -q '"No notes mention that."'; }
wait_for 100 countdown_gone || fail "the removed note is still found"
shell show "${found[@]}" || fail "the shell showed none of ${found[*]} once one was removed"
shown=("${shell_lines[@]}")
[ "${shown[0]}" = "${found[0]}	This note is no longer in Corvella." ] &&
  [ "${shown[1]}" = "${found[1]}	Launch checklist" ] || fail "with one note removed the shell showed: ${shown[*]}"
echo "ok: the shell finds notes by every word, and shows each result it asks about, a removed one too"

# 3. Refusals and a to-do.
reply=$(call com.corvella.app.Intents.CaptureNote string:"   " string:"")
grep -q "com.corvella.app.Error.NothingToKeep" <<<"$reply" || fail "a blank D-Bus capture answered: $reply"
status=0; timeout 60 "$app" --capture-note " " 2>"$work/blank.err" || status=$?
[ "$status" -eq 1 ] && grep -q "There was nothing to write down." "$work/blank.err" ||
  fail "a blank command-line capture exited $status: $(cat "$work/blank.err")"
reply=$(call com.corvella.app.Intents.OpenNote string:"$(cat /proc/sys/kernel/random/uuid)")
grep -q "com.corvella.app.Error.NoSuchNote" <<<"$reply" || fail "an unknown note answered: $reply"
reply=$(call com.corvella.app.Intents.AddTask string:"Book the vet" string:someday)
grep -q "org.freedesktop.DBus.Error.InvalidArgs" <<<"$reply" || fail "an unknown bucket answered: $reply"
out=$(timeout 60 "$app" --add-task "Book the vet" --bucket waiting) || fail "the command-line to-do failed"
[ "$out" = "Added it to Waiting." ] || fail "the command-line to-do printed: $out"
grep -rq '"Book the vet"' "$XDG_DATA_HOME/Corvella/Tasks" || fail "the to-do is not on disk"
echo "ok: blank captures, unknown notes and buckets are refused; a to-do is added"

# 4. A locked session.
dbus-send --system --print-reply --dest=org.freedesktop.login1 "$session" org.freedesktop.login1.Session.Lock \
  >/dev/null || fail "could not lock the session"
locked_search() { call com.corvella.app.Intents.SearchNotes string:walrus | grep -q "com.corvella.app.Error.SessionLocked"; }
wait_for 100 locked_search || fail "a search answered while the session was locked"
reply=$(call org.gnome.Shell.SearchProvider2.GetInitialResultSet array:string:walrus)
grep -q "$walrus" <<<"$reply" && fail "the GNOME search provider found notes while locked: $reply"
status=0; timeout 60 "$app" --search-notes walrus 2>"$work/locked.err" || status=$?
[ "$status" -eq 1 ] && grep -q "Unlock your session" "$work/locked.err" || fail "the locked command-line search exited $status"
dbus-send --system --print-reply --dest=org.freedesktop.login1 "$session" org.freedesktop.login1.Session.Unlock \
  >/dev/null || fail "could not unlock the session"
unlocked_search() { call com.corvella.app.Intents.SearchNotes string:walrus | grep -q '"Found Walrus."'; }
wait_for 100 unlocked_search || fail "the search did not answer again after unlocking"
echo "ok: no notes are found while the session is locked"
