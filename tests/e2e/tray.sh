# Sourced by end-to-end scripts: finds the application's tray icon window.
icon_window() {  # prints the id of the small visible window of class corvella (the docked tray icon)
  local w
  for w in $(xdotool search --onlyvisible --class corvella 2>/dev/null); do
    local width height
    width=$(xwininfo -id "$w" | awk '/Width:/ {print $2}')
    height=$(xwininfo -id "$w" | awk '/Height:/ {print $2}')
    if [ "$width" -le 64 ] && [ "$height" -le 64 ] && [ "$width" -gt 4 ]; then echo "$w"; return 0; fi
  done
  return 1
}
