#!/usr/bin/env bash
# Prints the slowest compile steps and links of the last build from .ninja_log, and the totals.
# Usage: build-report.sh [build-folder] [count]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${CORVELLA_BUILD_DIR:-$root/build}}"
count="${2:-20}"
log="$build/.ninja_log"
[ -f "$log" ] || { echo "build-report: no $log" >&2; exit 1; }
# Ninja appends; a target built twice keeps only its newest line. Outputs of one command
# (object + dependency file) share a start time and command hash: count them once.
awk -v count="$count" -v root="$build/" '
  /^#/ { next }
  { key = $4; start[key] = $1; end[key] = $2; hash[key] = $5 }
  END {
    for (k in start) {
      id = start[k] " " hash[k]
      if (id in seen) continue
      seen[id] = 1
      ms = end[k] - start[k]
      name = k; sub("^" root, "", name)
      kind = (name ~ /\.o$/) ? "compile" : "other"
      if (name ~ /(^|\/)lib[^\/]*\.(a|so)$/ || name !~ /\./ || name ~ /\.so(\.[0-9]+)*$/) kind = "link"
      if (name ~ /_autogen|mocs_compilation|\.qml|\.qrc|\.rcc|cmake\./) kind = (name ~ /\.o$/) ? "compile" : "generate"
      total[kind] += ms; n[kind]++; all += ms
      if (ms > wall) wall = ms
      if (end[k] > last) last = end[k]
      if (first == "" || start[k] < first) first = start[k]
      printf "%d\t%s\t%s\n", ms, kind, name > "/dev/stderr"
    }
    printf "total\t%.1f cpu-min (compile %.1f in %d steps, link %.1f in %d, other %.1f)  span %.1f min\n", \
      all / 60000, total["compile"] / 60000, n["compile"], total["link"] / 60000, n["link"], \
      (total["other"] + total["generate"]) / 60000, (last - first) / 60000 > "/dev/stdout"
  }' "$log" 2> >(sort -rn | head -n "$count" | awk -F'\t' '{ printf "%7.1f s  %-8s %s\n", $1 / 1000, $2, $3 }' >&2)
wait
