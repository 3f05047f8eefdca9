#!/usr/bin/env bash
# End to end: where the words of one dictation after another land, as the user reads them. Real editors
# under openbox: mousepad's document, a GTK entry and a GTK password entry (see gtk_field.py), the words
# said as tones the tiny test models hear (see tone_dictation.sh), the plate's notices heard as a screen
# reader hears them (ScreenReaderEar), and parcellite keeping the clipboard's history on disk.
#   1. two and three dictations in a row into mousepad: one space between them;
#   2. after a full stop, and after a line break: a space and a capital, a capital with no space; before a
#      word: a space after;
#   3. two in a row into a GTK entry;
#   4. with the desktop clicked (no window has the focus): the words are on the clipboard, the plate says so;
#   5. into a GTK password entry with parcellite running: typed there, never on the clipboard or in its
#      history.
set -euo pipefail
app="$1"
ear="$2"
src="$3"
target=""
. "$(dirname "$0")/tone_dictation.sh"
. "$(dirname "$0")/../session.sh"
gtk() { timeout 20 /usr/bin/python3 "$src/tests/e2e/dictation/gtk_field.py" "$@"; }
# What the user reads in mousepad's document, in the GTK field, on the clipboard.
document() { gtk text mousepad 2>/dev/null; }
document_is() { local shown; shown="$(document)" && [ "$shown" = "$1" ]; }
gtk_field_is() { [ -f "$work/gtk.txt" ] && [ "$(cat "$work/gtk.txt")" = "$1" ]; }
clipboard_is() { [ "$(gtk clipboard 2>/dev/null)" = "$1" ]; }
said() { grep -qF -- "$1" "$work/ear.log"; }
summaries() { grep -c 'capture summary' "$work/app.log" || true; }
more_summaries_than() { [ "$(summaries)" -gt "$1" ]; }
focused_name() { xdotool getwindowfocus getwindowname 2>/dev/null; }
focus_on() { [ "$(focused_name)" = "$1" ]; }
in_mousepad() { [[ "$(focused_name)" == *"$work/document.txt - Mousepad" ]]; }  # "*" first once edited
shows_in() {  # shows_in <what> <expected> <check...>: wait until the check passes, else fail saying what is there
  local what="$1" expected="$2"; shift 2
  wait_for 300 "$@" "$expected" && return 0
  case "$what" in
    document) fail "mousepad shows '$(document || true)', not '$expected'" ;;
    field) fail "the GTK field shows '$(cat "$work/gtk.txt" 2>/dev/null || true)', not '$expected'" ;;
    *) fail "the clipboard holds '$(gtk clipboard 2>/dev/null || true)', not '$expected'" ;;
  esac
}
dictate() {  # dictate <word>...: one dictation of these words, waited for until it has ended
  local before
  before=$(summaries)
  /usr/bin/python3 "$src/tests/e2e/dictation/make_tones.py" "$src/tests/data/models/tiny_tones.json" \
    "$work/tones.raw" "$@"
  say_words live
  wait_for 900 more_summaries_than "$before" || fail "the dictation of '$*' did not end"
}

use_private_home
export OMP_WAIT_POLICY=PASSIVE
start_display
start_openbox
start_session_bus
start_accessibility_bus
prepare_words bravo
# A screen reader first: the plate's notices are heard as notifications on the accessibility bus.
"$ear" >"$work/ear.log" 2>&1 &
track $!
wait_for 100 grep -qx ready "$work/ear.log" || fail "the screen reader stand-in did not start"

: >"$work/document.txt"
mousepad "$work/document.txt" >"$work/mousepad.log" 2>&1 &
track $!
wait_for 300 in_mousepad || fail "mousepad did not take the focus: '$(focused_name)'"
wait_for 300 document_is "" || fail "mousepad's document cannot be read over the accessibility bus"

"$app" >"$work/app.log" 2>&1 &
track $!
wait_for 300 grep -q 'dictation armed' "$work/app.log" || fail "dictation was not armed"
wait_for 600 grep -q 'models loaded' "$work/app.log" || fail "the recogniser did not load"

# 1. Dictations in a row.
dictate bravo charlie delta echo
shows_in document "Bravo charlie delta echo" document_is
dictate foxtrot golf hotel
shows_in document "Bravo charlie delta echo foxtrot golf hotel" document_is
dictate india juliett kilo
shows_in document "Bravo charlie delta echo foxtrot golf hotel india juliett kilo" document_is
echo "ok: two and three dictations in a row into mousepad stand one space apart"

# 2. After a full stop the user typed, and after a line break.
xdotool type "."
shows_in document "Bravo charlie delta echo foxtrot golf hotel india juliett kilo." document_is
dictate lima mike
shows_in document "Bravo charlie delta echo foxtrot golf hotel india juliett kilo. Lima mike" document_is
xdotool key Return
dictate november oscar
typed_so_far=$'Bravo charlie delta echo foxtrot golf hotel india juliett kilo. Lima mike\nNovember oscar'
shows_in document "$typed_so_far" document_is
echo "ok: after a full stop a space and a capital, after a line break a capital and no space"
# Before a word the user typed: the cursor at the start of a line that holds "line".
xdotool key Return
xdotool type "line"
xdotool key Home
dictate bravo
typed_so_far+=$'\nBravo line'
shows_in document "$typed_so_far" document_is
echo "ok: before a word a space after the dictation"

# 3. A GTK entry.
gtk field "$work/gtk.txt" >"$work/gtk.log" 2>&1 &
entry=$!
track $entry
wait_for 300 grep -qx ready "$work/gtk.log" || fail "the GTK field did not start"
wait_for 300 focus_on "GTK field" || fail "the GTK field did not take the focus: '$(focused_name)'"
dictate bravo charlie
shows_in field "Bravo charlie" gtk_field_is
dictate delta echo
shows_in field "Bravo charlie delta echo" gtk_field_is
echo "ok: two dictations in a row into a GTK entry stand one space apart"
kill "$entry"

# 4. No window has the focus: the desktop was clicked.
window_place "$(xdotool search --onlyvisible --name "document.txt - Mousepad" | head -n1)" ||
  fail "mousepad's window is not on the screen"
[ $((win_x + win_w)) -lt 1270 ] || [ $((win_y + win_h)) -lt 790 ] || fail "mousepad covers the whole desktop"
xdotool mousemove 1275 795 click 1
# openbox keeps the focus on a window of its own when no window has it.
wait_for 300 focus_on "Openbox" || fail "a window kept the focus: '$(focused_name)'"
dictate foxtrot golf
shows_in clipboard "foxtrot golf" clipboard_is  # as heard: with no field there is no sentence to fit
wait_for 100 said "Your text is on the clipboard." || fail "the plate did not say the words are on the clipboard"
grep -q "no window takes typing; dictation copied instead" "$work/app.log" || fail "the delivery was not copied"
xdotool search --onlyvisible --name "document.txt - Mousepad" windowactivate
wait_for 300 in_mousepad || fail "mousepad did not take the focus back: '$(focused_name)'"
wait_for 100 document_is "$typed_so_far" || fail "keys sent to no window reached mousepad: '$(document || true)'"
echo "ok: with no window focused the words are on the clipboard and the plate says so"

# 5. A password entry, with a clipboard manager that keeps its history on disk.
history="$XDG_DATA_HOME/parcellite/history"
kept() { [ -f "$history" ] && grep -qaF -- "$1" "$history"; }
parcellite -n >"$work/parcellite.log" 2>&1 &
track $!
# The manager works: an ordinary copy reaches its history.
gtk copy "an ordinary copy" >"$work/copy.log" 2>&1 &
copier=$!
track $copier
wait_for 300 kept "an ordinary copy" || fail "parcellite keeps no history"
kill "$copier"
said_before=$(grep -c "Your text is on the clipboard." "$work/ear.log" || true)
rm -f "$work/gtk.txt"
gtk field "$work/gtk.txt" password >"$work/secret.log" 2>&1 &
entry=$!
track $entry
wait_for 300 grep -qx ready "$work/secret.log" || fail "the GTK password field did not start"
wait_for 300 focus_on "GTK field" || fail "the GTK password field did not take the focus: '$(focused_name)'"
conf="$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"
history_before="$(grep '^transcript_history' "$conf" || true)"
dictate hotel india
wait_for 300 eval '[ -f "$work/gtk.txt" ] && grep -qiE "^hotel india\.?$" "$work/gtk.txt"' ||
  fail "the password field shows '$(cat "$work/gtk.txt" 2>/dev/null || true)', not the words"
grep -q "secure input is on; dictation typed, kept off the clipboard" "$work/app.log" ||
  fail "the password field was not recognised"
# Parcellite has looked at the clipboard since: a later copy is in its history.
gtk copy "a later copy" >"$work/copy.log" 2>&1 &
copier=$!
track $copier
wait_for 300 kept "a later copy" || fail "parcellite stopped keeping history"
kill "$copier"
! grep -qaiF "hotel india" "$history" || fail "the password is in parcellite's history"
! gtk clipboard | grep -qiF "hotel india" || fail "the password is on the clipboard"
[ "$(grep -c "Your text is on the clipboard." "$work/ear.log" || true)" -eq "$said_before" ] ||
  fail "the plate said a typed password is on the clipboard"
[ "$(grep '^transcript_history' "$conf" || true)" = "$history_before" ] || fail "the password entered the history"
echo "ok: a password is typed into its field and reaches neither the clipboard nor parcellite's history"
