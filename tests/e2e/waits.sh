# Sourced (through crash-watch.sh) once `work`, the script's private folder, is set: waiting without
# starting a process per try where it can.
# A pause without a process: a read that times out on a pipe nobody writes to (this shell holds both
# ends). A `sleep` per try was a fork and an exec, which cost more than many of the checks waited for.
if [ -z "${pause_fd:-}" ]; then
  mkfifo "$work/.pause"
  exec {pause_fd}<>"$work/.pause"
fi
pause() {  # pause <seconds>
  read -r -t "$1" -u "$pause_fd" _ || true
}
wait_for() {  # wait_for <tries of 0.1 s> <command...>
  local tries="$1" wait_try; shift
  for ((wait_try = 0; wait_try < tries; wait_try++)); do "$@" && return 0; pause 0.1; done
  return 1
}
# Waits until <file> holds a line with <text>, as wait_for would, but follows the file (tail's inotify)
# instead of reading it again every tenth of a second: on a busy machine each poll's processes cost more
# than the wait.
wait_for_line() {  # wait_for_line <tries of 0.1 s> <file> <text> [-x: the whole line]
  local lines follower found=1
  exec {lines}< <(exec tail -n +1 -F "$2" 2>/dev/null)
  follower=$!
  timeout "$(($1 / 10)).$(($1 % 10))" grep -qF -m1 ${4:+"$4"} -- "$3" <&"$lines" && found=0
  exec {lines}<&-
  kill "$follower" 2>/dev/null || true
  return $found
}
