#!/usr/bin/env bash
# Prints the slowest compile steps and links of the last build from .ninja_log, and the totals.
# Usage: build-report.sh [build-folder] [count]
# Times are wall time per step: on a loaded machine they overstate the CPU a step needs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${CORVELLA_BUILD_DIR:-$root/build}}"
count="${2:-20}"
log="$build/.ninja_log"
[ -f "$log" ] || { echo "build-report: no $log" >&2; exit 1; }
steps=$(mktemp)
trap 'rm -f "$steps"' EXIT
# Ninja appends; a target built twice keeps only its newest line. Outputs of one command
# (object and dependency file) share a start time and command hash: counted once.
awk -v root="$build/" -v steps="$steps" '
  /^#/ { next }
  { key = $4; start[key] = $1; end[key] = $2; hash[key] = $5 }
  END {
    for (k in start) {
      id = start[k] " " hash[k]
      if (id in seen) continue
      seen[id] = 1
      ms = end[k] - start[k]
      name = k; sub("^" root, "", name)
      if (name ~ /\.o$/) kind = "compile"
      else if (name ~ /\.(a|so)(\.[0-9]+)*$/ || name !~ /\.[A-Za-z]+$/) kind = "link"
      else kind = "other"
      total[kind] += ms; n[kind]++; all += ms
      if (end[k] > last) last = end[k]
      if (first == "" || start[k] < first) first = start[k]
      printf "%d\t%s\t%s\n", ms, kind, name > steps
    }
    printf "build-report: %.1f min in steps (compile %.1f in %d, link %.1f in %d, other %.1f), %.1f min from first to last\n",
      all / 60000, total["compile"] / 60000, n["compile"], total["link"] / 60000, n["link"], total["other"] / 60000,
      (last - first) / 60000
  }' "$log" > "$steps.total"
echo "build-report: the $count slowest steps of $build"
sort -rn "$steps" | awk -F"\t" -v c="$count" 'NR <= c { printf "%7.1f s  %-8s %s\n", $1 / 1000, $2, $3 }'
cat "$steps.total"
rm -f "$steps.total"
