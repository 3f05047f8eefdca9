# Sourced by end-to-end scripts: finds the application's tray icon window and its menu.
icon_window() {  # prints the id of the small visible window of class corvella (the docked tray icon)
  local w
  for w in $(xdotool search --onlyvisible --class corvella 2>/dev/null || true); do
    local width height
    width=$(xwininfo -id "$w" | awk '/Width:/ {print $2}')
    height=$(xwininfo -id "$w" | awk '/Height:/ {print $2}')
    if [ "$width" -le 64 ] && [ "$height" -le 64 ] && [ "$width" -gt 4 ]; then echo "$w"; return 0; fi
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

# Quit from the tray menu: a click on the icon, then on "Quit Corvella", the menu's last row.
quit_from_tray() {
  local icon x y
  icon=$(icon_window) || return 1
  x=$(xwininfo -id "$icon" | awk '/Absolute upper-left X:/ {print $4}')
  y=$(xwininfo -id "$icon" | awk '/Absolute upper-left Y:/ {print $4}')
  xdotool mousemove "$((x + 8))" "$((y + 8))" click 1
  wait_for 100 menu_bottom >/dev/null || return 1
  sleep 0.3
  xdotool mousemove $(menu_bottom) click 1
}
