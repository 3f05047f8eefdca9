# Sourced by end-to-end scripts after session.sh: starts a tray host, finds the application's tray icon
# window and its menu.
tray_sh_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# trayer, an X11 (XEmbed) tray host, back once its window is up; sets `trayer_pid`. On a busy machine it
# can die before it docks (its display just started): it is started again.
start_tray_host() {
  local try
  for try in 1 2 3; do
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
    trayer_pid=$!
    track "$trayer_pid"
    # Waited for until its window is up, or until it is gone (a dead one is not waited for).
    for _ in $(seq 300); do
      xdotool search --class trayer >/dev/null 2>&1 && { session_step "tray host"; return 0; }
      local state
      state=$(ps -o stat= -p "$trayer_pid" 2>/dev/null) && [ "${state:0:1}" != Z ] || break
      pause 0.1
    done
    ! still_ours "$trayer_pid" || kill "$trayer_pid" 2>/dev/null || true
    echo "trayer did not come up (try $try of 3)" >&2
  done
  fail "trayer did not start"
}

icon_window() {  # prints the id of the small visible window of class corvella (the docked tray icon)
  local w
  for w in $(xdotool search --onlyvisible --class corvella 2>/dev/null || true); do
    window_place "$w" || continue
    if [ "$win_w" -le 64 ] && [ "$win_h" -le 64 ] && [ "$win_w" -gt 4 ]; then echo "$w"; return 0; fi
  done
  return 1
}

# The menu is the tall override-redirect window (the onboarding window is tall too, but managed).
menu_bottom() {  # the middle of the menu's last row
  local w
  for w in $(xdotool search --onlyvisible --class corvella 2>/dev/null || true); do
    xwininfo -id "$w" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2}
      /Height:/ {h=$2} /Override Redirect State: yes/ {o=1}
      END {if (o && h > 100) {print int(x + w / 2), y + h - 12; ok=1} exit !ok}' && return 0
  done
  return 1
}

# An open menu takes the keyboard and the pointer a moment after it maps, later still on a busy machine:
# a key or a click sent before that goes elsewhere. Back once something holds the keyboard (the menu, when
# one is open), within <seconds>.
menu_has_keyboard() {  # menu_has_keyboard [<seconds>]
  /usr/bin/python3 "$tray_sh_dir/keyboard_grabbed.py" "${1:-30}"
}

menu_closed() { ! menu_bottom >/dev/null; }

# Escape closes the open menu: sent once the menu holds the keyboard, and waited for generously (a loaded
# machine can leave the application off the processor a long while).
close_menu() {
  menu_has_keyboard || return 1
  xdotool key Escape
  wait_for 300 menu_closed
}

# Quit from the tray menu: a click on the icon, then on "Quit Corvella", the menu's last row.
quit_from_tray() {
  local icon
  icon=$(icon_window) || return 1
  window_place "$icon" || return 1
  xdotool mousemove "$((win_x + 8))" "$((win_y + 8))" click 1
  wait_for 100 menu_bottom >/dev/null || return 1
  # Clicked once the menu is ready for it; one that could not take the keyboard still takes a click.
  menu_has_keyboard 20 || true
  xdotool mousemove $(menu_bottom) click 1
}
