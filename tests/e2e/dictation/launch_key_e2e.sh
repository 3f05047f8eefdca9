#!/usr/bin/env bash
# End to end: the dictation key pressed as soon as dictation is armed at launch, while the launch is
# still busy, and the words said from the key on (see tone_dictation.sh). The tones (words to the tiny
# test models) play in real time from the key down.
set -euo pipefail
app="$1"
target="$2"
src="$3"
. "$(dirname "$0")/tone_dictation.sh"
. "$(dirname "$0")/../session.sh"

use_private_home
export OMP_WAIT_POLICY=PASSIVE
start_display
start_session_bus
start_accessibility_bus
models_as_a_user=1 prepare_words bravo charlie delta
open_target

"$app" >"$work/app.log" 2>&1 &
track $!
wait_for 300 grep -q 'dictation armed' "$work/app.log" || fail "dictation was not armed"
say_words
wait_for 900 grep -q 'capture summary' "$work/app.log" || fail "no dictation ended"
wait_for 600 field_matches 'delta' || fail "nothing was typed"
field_matches 'bravo.*charlie.*delta' || fail "words said from the key press on were lost"
echo "ok: a key pressed as dictation is armed at launch types every word said from the key on"
