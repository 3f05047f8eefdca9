#!/usr/bin/env bash
# End to end: a map link captured in the running application, with the deployment's place search and
# tile server as loopback HTTPS stand-ins (map_standins.py). The application takes only https map
# servers and the system's trust, so for this run alone it sees the system's certificate folder with
# a test root added, in a mount namespace of its own; nothing of the application is loosened. The
# link names a place and no coordinates: the card gets the search's coordinates and address, and the
# tiles around them become its map picture.
#   CORVELLA_E2E_SHOTS=<folder>: also keep pictures of the library and the reader there.
set -uo pipefail
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/app.log" ] && sed 's/^/app: /' "$work/app.log" >&2
  [ -f "$work/server.log" ] && sed 's/^/server: /' "$work/server.log" >&2
  exit 1
}
source "$here/../session.sh"
# A private mount namespace needs the privilege to make one; without it the run cannot trust its root.
unshare -m --propagation private true 2>/dev/null || { echo "SKIP: no private mount namespace here"; exit 77; }

# A root, and a certificate for localhost under it.
pki="$work/pki"
mkdir -p "$pki" "$work/trust"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/root.key" -out "$pki/root.pem" -days 1 \
  -subj "/CN=Corvella map stand-in root" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null || fail "no root certificate"
openssl req -newkey rsa:2048 -nodes -keyout "$pki/leaf.key" -out "$pki/leaf.csr" -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$pki/ext"
openssl x509 -req -in "$pki/leaf.csr" -CA "$pki/root.pem" -CAkey "$pki/root.key" -CAcreateserial \
  -out "$pki/leaf.pem" -days 1 -extfile "$pki/ext" 2>/dev/null || fail "no server certificate"
cp -a /etc/ssl/certs/. "$work/trust/"
cp "$pki/root.pem" "$work/trust/corvella-map-standin-root.pem"
openssl rehash "$work/trust" 2>/dev/null

use_private_home
export OMP_WAIT_POLICY=PASSIVE
start_display 1280x800
start_openbox
start_session_bus
start_pulse "module-null-sink sink_name=speakers"
python3 "$here/map_standins.py" "$pki/leaf.pem" "$pki/leaf.key" >"$work/port" 2>"$work/server.log" &
track $!
wait_for 300 test -s "$work/port" || fail "the stand-ins did not start"
port="$(head -n1 "$work/port")"
export CORVELLA_PlaceSearchURL="https://localhost:$port"
export CORVELLA_MapTileURL="https://localhost:$port/tiles/{z}/{x}/{y}.png"
mkdir -p "$XDG_CONFIG_HOME/Corvella"
printf 'has_completed_onboarding=true\n' >"$XDG_CONFIG_HOME/Corvella/com.corvella.app.conf"
export QT_LOGGING_RULES="com.corvella.LinkServices.info=true;com.corvella.DictationController.info=true"
unshare -m --propagation private sh -c 'mount --bind "$1" /etc/ssl/certs && shift && exec "$@"' sh \
  "$work/trust" "$app" >"$work/app.log" 2>&1 &
track $!
wait_for 300 grep -q "dictation armed" "$work/app.log" || fail "the launch did not finish"

# The capture panel, from its shortcut: the link typed and kept.
# The panel takes the keyboard when it shows, which on a busy machine can be seconds after the shortcut.
focus_before="$(xdotool getwindowfocus 2>/dev/null || true)"
xdotool key --clearmodifiers alt+super+c
panel_has_focus() {
  local now
  now="$(xdotool getwindowfocus 2>/dev/null)" && [ "$now" != "$focus_before" ] &&
    xdotool search --onlyvisible --class corvella 2>/dev/null | grep -qx "$now"
}
wait_for 300 panel_has_focus || fail "the capture panel did not take the keyboard"
sleep 0.5
xdotool type --delay 20 "https://maps.apple.com/?q=Eiffel+Tower"
sleep 0.5
xdotool key ctrl+Return
wait_for 300 grep -q "place search configured, map tiles configured" "$work/app.log" ||
  fail "the map servers were not taken up"
note() { find "$XDG_DATA_HOME/Corvella/Notes" -name note.json 2>/dev/null | head -n1; }
wait_for 300 eval '[ -n "$(note)" ] && grep -q "\"latitude\"" "$(note)"' || fail "the card got no coordinates"
grep -q '"text" : "5 Avenue Gustave Eiffel, Paris"' "$(note)" || fail "the card got no address: $(cat "$(note)")"
wait_for 300 eval 'grep -q "\"imageFileName\" : \"link-thumbnail.jpg\"" "$(note)"' || fail "the card got no map"
[ -s "$(dirname "$(note)")/link-thumbnail.jpg" ] || fail "the map picture is not beside the note"
grep -q '^/search?q=Eiffel%20Tower&format=jsonv2' "$work/server.log" || fail "the search did not ask for the place"
tiles="$(grep -c '^/tiles/16/' "$work/server.log")"
[ "$tiles" -ge 1 ] || fail "no tiles were asked for"
! grep -q "handshake failed" "$work/server.log" || fail "a TLS handshake failed"
echo "ok: the place card has the search's coordinates and address, and a map of $tiles tiles"

shots="${CORVELLA_E2E_SHOTS:-}"
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  "$app" >/dev/null 2>&1  # the running one opens its library window
  sleep 3
  python3 "$here/../screenshot.py" "$shots/places-library.png"
  xdotool mousemove 700 225 click 1
  sleep 3
  python3 "$here/../screenshot.py" "$shots/places-reader.png"
fi
