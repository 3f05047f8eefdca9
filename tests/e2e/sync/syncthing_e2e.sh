#!/usr/bin/env bash
# End to end with a real sync tool: two computers (a and b here, each its own home, display and session
# bus) keep their notes in a synced folder, which two syncthing instances sync over 127.0.0.1 only (no
# discovery, relays or NAT: each is given the other's address). One note, the same on both, is edited in
# the reader on both and Done is pressed on both at once while the two cannot reach each other (as two
# saves within one second are: neither has heard of the other's); then they reach each other again, and
# syncthing keeps one version as the note's file and the other as a conflict copy beside it. Once both
# settle:
#   - both folders hold the same notes with the same texts, and no conflict copy or temporary is left;
#   - every word typed on either side is in a note on both sides (the note itself, or the note beside it
#     that holds the other version), in exactly one, once; and each Corvella's own search finds it;
#   - then each side edits the note again, one after the other: both settle again as above, each new word
#     is in the note on both, and no word of before is lost or doubled (the side whose version lost does
#     not write it back).
# Each wait is on an event: a file, syncthing's REST state and its event long poll, the app's log.
#   syncthing_e2e.sh <app>; CORVELLA_E2E_SHOTS=<folder> keeps a picture of each screen at a failure; exits 77
#   (skipped) where syncthing is not installed.
set -euo pipefail
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v syncthing >/dev/null || { echo "SKIP: syncthing is not installed (scripts/setup.sh installs it)"; exit 77; }
# CORVELLA_E2E_SHOTS=<folder>: a failure leaves there a picture of each computer's screen.
fail() {
  echo "FAIL: $*" >&2
  local s
  for s in a b; do
    [ -z "${CORVELLA_E2E_SHOTS:-}" ] || [ -z "${display_of[$s]:-}" ] || { mkdir -p "$CORVELLA_E2E_SHOTS"
      DISPLAY=${display_of[$s]} /usr/bin/python3 "$here/../screenshot.py" "$CORVELLA_E2E_SHOTS/$s.png"; }
    [ -f "$work/$s/app.log" ] && sed "s/^/app $s: /" "$work/$s/app.log" | tail -n 60 >&2
    [ -f "$work/$s/syncthing.log" ] && sed "s/^/syncthing $s: /" "$work/$s/syncthing.log" | tail -n 30 >&2
    [ -d "$work/$s/Sync" ] && pair notes "$work/$s/Sync" | sed "s/^/notes $s: /" >&2
    [ -z "${gui_of[$s]:-}" ] || pair status "${gui_of[$s]}" "$key" 2>&1 | sed "s/^/syncthing $s: /" >&2
  done
  exit 1
}
source "$here/../session.sh"
pair() { /usr/bin/python3 "$here/syncthing_pair.py" "$@"; }
export OMP_WAIT_POLICY=PASSIVE QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
syncthing --version | head -n1

# ---- the two computers -------------------------------------------------------------------------------
declare -A display_of=() bus_of=() gui_of=() listen_of=() id_of=() library_of=()
key="corvella-e2e-$RANDOM$RANDOM"
mapfile -t ports < <(pair ports 4)
gui_of[a]=${ports[0]} gui_of[b]=${ports[1]} listen_of[a]=${ports[2]} listen_of[b]=${ports[3]}
notes_of() { echo "$work/$1/Sync/Corvella/Notes"; }
# The environment of computer <side> in this shell: what runs next runs there.
on() {  # <side>
  export HOME="$work/$1/home" XDG_CONFIG_HOME="$work/$1/home/.config" XDG_DATA_HOME="$work/$1/home/.local/share"
  export XDG_CACHE_HOME="$work/$1/home/.cache" XDG_RUNTIME_DIR="$work/$1/run"
  [ -z "${display_of[$1]:-}" ] || export DISPLAY="${display_of[$1]}"
  [ -z "${bus_of[$1]:-}" ] || export DBUS_SESSION_BUS_ADDRESS="${bus_of[$1]}"
}
for side in a b; do
  on "$side"
  mkdir -p "$HOME" "$work/$side/Sync/.stfolder" "$(notes_of "$side")" && mkdir -m 700 "$XDG_RUNTIME_DIR"
  onboarded notes_location=iCloud "notes_icloud_container=$work/$side/Sync"
  start_display 1280x800
  rm -f "$work/session.bus"
  start_session_bus
  display_of[$side]=$DISPLAY bus_of[$side]=$DBUS_SESSION_BUS_ADDRESS
  id_of[$side]=$(syncthing generate --home="$work/$side/syncthing" --no-default-folder --skip-port-probing 2>&1 |
    sed -n 's/^.*Device ID: *//p')
  [ -n "${id_of[$side]}" ] || fail "syncthing generate gave no device id for $side"
done
other() { [ "$1" = a ] && echo b || echo a; }
for side in a b; do
  peer=$(other "$side")
  pair configure "$work/$side/syncthing" "$side" "${gui_of[$side]}" "${listen_of[$side]}" "$key" "$work/$side/Sync" \
    "${id_of[$peer]}" "${listen_of[$peer]}"
  STNOUPGRADE=1 syncthing serve --home="$work/$side/syncthing" --no-browser --no-restart --no-upgrade \
    --logflags=2 >"$work/$side/syncthing.log" 2>&1 &
  track $!
done
connected() { pair connected "${gui_of[$1]}" "$key" "${id_of[$(other "$1")]}"; }
in_sync() { pair in-sync "${gui_of[$1]}" "$key" "${id_of[$(other "$1")]}"; }
wait_for 600 connected a || fail "syncthing a did not connect to b (ports ${listen_of[a]}, ${listen_of[b]})"
wait_for 600 connected b || fail "syncthing b did not connect to a"
session_step "syncthing a (GUI ${gui_of[a]}, listening ${listen_of[a]}) and b (${gui_of[b]}, ${listen_of[b]}) connected"

# ---- waiting on the sync tool ------------------------------------------------------------------------
event_a=0
# Each turn waits for syncthing a's next event (its REST long poll), not for a time: a scan, a pull, a
# state change on either side (b's changes reach a as events too), at most 5 s when nothing happens.
next_event() { event_a=$(pair events "${gui_of[a]}" "$key" "$event_a" 5); }
wait_until() {  # <seconds> <command...>: true once the command is, waiting on syncthing's events between tries
  local until=$((SECONDS + $1))
  shift
  while ! "$@"; do
    [ $SECONDS -lt $until ] || return 1
    next_event
  done
}
# Settled: both syncthings idle and up to date with each other, both folders holding the same notes, and
# nothing a sync or a fold in progress leaves (a conflict copy not yet folded in, a temporary).
settled() {
  in_sync a && in_sync b || return 1
  pair notes "$work/a/Sync" >"$work/notes.a" && pair notes "$work/b/Sync" >"$work/notes.b"
  cmp -s "$work/notes.a" "$work/notes.b" && ! grep -q '^left' "$work/notes.a"
}

# ---- Corvella on each ---------------------------------------------------------------------------------
for side in a b; do
  on "$side"
  start_logged "$work/$side/app.log" "$app"
done
for side in a b; do
  on "$side"
  wait_for 600 on_bus || fail "Corvella $side did not take its name on its session bus"
done
session_step "Corvella on a and b"
call() {  # <method> <args...>: the reply, or the error
  dbus-send --session --print-reply --reply-timeout=120000 --dest=com.corvella.app /com/corvella/app \
    "com.corvella.app.Intents.$1" "${@:2}" 2>&1
}

# ---- the note, on both -------------------------------------------------------------------------------
reply=$(on a; call CaptureNote string:$'Tomatoes by the fence.\n\nBeans along the path.' string:"Garden plan")
grep -q "method return" <<<"$reply" || fail "the capture on a answered: $reply"
has_note() { pair notes "$work/$1/Sync" | grep -q $'\tGarden plan\t'; }
wait_until 60 eval 'has_note b && settled' || fail "the note did not reach b"
note=$(grep $'\tGarden plan\t' "$work/notes.a" | cut -f1)
# b's Corvella has read it from the folder.
wait_for 300 eval '(on b; call SearchNotes string:Tomatoes) | grep -q "Garden plan"' || fail "Corvella on b did not read the note"
shown() { grep -c -F "the reader shows note $note" "$work/$1/app.log" || true; }
last_shown() { grep -F "the reader shows note" "$work/$1/app.log" | tail -n1 | sed "s/.*shows note //"; }
# The note open in the reader of <side>'s library window.
open_on() {  # <side>
  on "$1"
  local reply
  side_now=$1 shown_before=$(shown "$1")
  reply=$(call OpenNote string:"$note")
  grep -q "method return" <<<"$reply" || fail "opening the note on $1 answered: $reply"
  wait_for 300 eval 'library_of[$side_now]=$(library_window); [ -n "${library_of[$side_now]}" ]' ||
    fail "no library window on $1"
  # The note the reader shows already is not shown again.
  wait_for 300 eval '[ "$(shown "$side_now")" -gt "$shown_before" ] || [ "$(last_shown "$side_now")" = "$note" ]' ||
    fail "the reader on $1 did not show the note"
}
# Whether <text> is typed but not saved on <side>: in a draft of the note, in no file of the synced folder.
typed() { grep -rqF -- "$2" "$work/$1/home" "$work/$1/run" 2>/dev/null; }
saved() { grep -qF -- "$2" "$(notes_of "$1")/$note/note.json" 2>/dev/null; }
# <word> typed at the end of the note's body in <side>'s reader, or at its start ("Edit", above the body, puts
# the caret in it; a notice above the note moves it 78 px down). A busy launch may not have drawn the reader
# when the click comes: the draft shows the typing came.
type_on() {  # <side> <word> [start]
  on "$1"
  local library="${library_of[$1]}" below
  for below in 261 339 261 339; do
    window_place "$library" || fail "the library window on $1 went"
    xdotool windowfocus "$library"
    xdotool mousemove "$((win_x + 300))" "$((win_y + below))" click 1
    if [ "${3:-}" = start ]; then xdotool key ctrl+Home type "$2 "; else xdotool key ctrl+End type " $2"; fi
    wait_for 50 typed "$1" "$2" && return 0
  done
  fail "the typing on $1 did not reach the reader"
}
done_on() { on "$1"; xdotool windowfocus "${library_of[$1]}"; xdotool key Escape; }

# ---- the same note edited on both within one second --------------------------------------------------
# Done on both, the word of a saved on a and that of b on b, neither computer hearing of the other's save
# before it makes its own; then they meet again, and the conflict syncthing leaves is folded in.
save_apart() {  # <word on a> <word on b>
  local side
  for side in a b; do
    curl -fsS -X POST -H "X-API-Key: $key" "http://127.0.0.1:${gui_of[$side]}/rest/system/pause?device=${id_of[$(other "$side")]}" >/dev/null ||
      fail "syncthing $side could not be paused"
  done
  wait_for 300 eval '! connected a && ! connected b' || fail "the syncthings did not part"
  done_on a &
  local done_a=$!
  done_on b &
  wait "$done_a" $!
  wait_for 300 saved a "$1" || fail "Done on a did not save the note"
  wait_for 300 saved b "$2" || fail "Done on b did not save the note"
  echo "saved $(stat -c %.3Y "$(notes_of a)/$note/note.json" "$(notes_of b)/$note/note.json" | tr '\n' ' ' |
    awk '{ d = $1 - $2; printf "%.3f", d < 0 ? -d : d }') s apart"
  local started_sync=$SECONDS
  for side in a b; do
    curl -fsS -X POST -H "X-API-Key: $key" "http://127.0.0.1:${gui_of[$side]}/rest/system/resume?device=${id_of[$(other "$side")]}" >/dev/null ||
      fail "syncthing $side could not be resumed"
  done
  wait_for 600 eval 'connected a && connected b' || fail "the syncthings did not meet again"
  wait_until 120 settled || fail "the two computers did not settle after the conflict"
  echo "settled $((SECONDS - started_sync)) s after the syncthings met again"
}
open_on a
open_on b
type_on a "apricot"
type_on b "blueberry"
save_apart apricot blueberry
# Syncthing kept one version and set the other beside it as a conflict copy, which a Corvella folded in.
grep -q -F "resolved sync conflict for note.json" "$work"/?/app.log || fail "no Corvella met a conflict copy of the note"
find "$work"/?/Sync -path '*/Merged conflict copies/*' -type f | sed "s|^$work/||; s|^|set aside: |"

# ---- what each side shows ----------------------------------------------------------------------------
# The note's own words in the note, once; each word typed in exactly one note on <side>, once, and nothing
# else in the notes (no part of a typing); and <side>'s Corvella finds a note for each.
once() { [ "$(grep -o -w -F -- "$2" <<<"$1" | wc -l)" -eq 1 ]; }  # <text> <word>
in_view() {  # <side> <word>...
  local w rest
  rest=$(cut -f3 "$work/notes.$1" | sed -e 's/Tomatoes by the fence\.//g; s/Beans along the path\.//g; s/\\n//g')
  for w in "${@:2}"; do rest=$(sed "s/\b$w\b//g" <<<"$rest"); done
  [ -z "$(tr -d ' \n' <<<"$rest")" ] || fail "on $1 the notes hold more than was typed: $rest"
  for w in "${@:2}"; do
    if [[ " $base_words " == *" $w "* ]]; then
      once "$(grep "^$note" "$work/notes.$1")" "$w" || fail "on $1, \"$w\" is not once in the note: $(cat "$work/notes.$1")"
    else
      once "$(cat "$work/notes.$1")" "$w" || fail "on $1, \"$w\" is not once in one note: $(cat "$work/notes.$1")"
    fi
    on "$1"
    word_now=$w
    wait_for 100 eval 'call SearchNotes string:"$word_now" | grep -q -i "Garden plan"' ||
      fail "Corvella on $1 does not find \"$w\": $(call SearchNotes string:"$w")"
  done
}
base_words="Tomatoes Beans"
words=(Tomatoes Beans apricot blueberry)
for side in a b; do in_view "$side" "${words[@]}"; done
echo "both show:"
sed 's/^/  /' "$work/notes.a"

# ---- edits of one version in two places, within one second ------------------------------------------
# Each computer changes the version both last shared, a at the note's start and b at its end: the two meet in
# the note itself, on both, and no other note is made for them.
notes_before=$(wc -l <"$work/notes.a")
folds() { cat "$work"/?/app.log | grep -c -F "resolved sync conflict for note.json" || true; }
folds_before=$(folds)
open_on a
open_on b
type_on a "cherry" start
type_on b "damson"
save_apart cherry damson
[ "$(folds)" -gt "$folds_before" ] || fail "no Corvella met the second conflict copy"
for w in cherry damson; do
  grep "^$note" "$work/notes.a" | grep -q -w -F "$w" || fail "\"$w\" is not in the note itself: $(cat "$work/notes.a")"
done
[ "$(wc -l <"$work/notes.a")" -eq "$notes_before" ] || fail "edits that merge made another note: $(cat "$work/notes.a")"
words+=(cherry damson)
for side in a b; do in_view "$side" "${words[@]}"; done
echo "both show:"
sed 's/^/  /' "$work/notes.a"

# ---- a next edit on each side --------------------------------------------------------------------------
for side in a b; do
  word=$([ "$side" = a ] && echo almond || echo basil)
  open_on "$side"
  type_on "$side" "$word"
  done_on "$side"
  wait_for 300 saved "$side" "$word" || fail "Done on $side did not save the note"
  wait_until 120 settled || fail "the two computers did not settle after the edit on $side"
  grep -q -F "$word" <(grep "^$note" "$work/notes.a") || fail "the edit on $side is not in the note"
  words+=("$word")
  for s in a b; do in_view "$s" "${words[@]}"; done
done
echo "then both show:"
sed 's/^/  /' "$work/notes.a"
echo "the run took $SECONDS s on $(nproc) cores"
