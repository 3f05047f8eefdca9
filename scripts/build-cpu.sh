#!/usr/bin/env bash
# Builds with the compiler cache off and records the CPU time (user+system) of every compile, then
# prints it by kind of step. Wall times in .ninja_log swell with the machine's load; CPU seconds much
# less, and compared in pairs (two variants at the same time on two cores) hardly at all.
# Usage: build-cpu.sh [--clean] [build.sh arguments...]   (CORVELLA_BUILD_DIR picks the folder)
# --clean removes the folder's build outputs first, for a cold build. Needs ccache (its CCACHE_PREFIX).
set -euo pipefail
if [ -n "${CORVELLA_CPU_STEP:-}" ]; then  # ccache runs every compile through here
  out=""; prev=""
  for a in "$@"; do [ "$prev" != "-o" ] || out="$a"; prev="$a"; done
  exec /usr/bin/time -f "%U %S ${out:-?}" -a -o "$CORVELLA_CPU_LOG" "$@"
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$root/build}"
if [ "${1:-}" = "--clean" ]; then
  shift
  [ ! -f "$build/build.ninja" ] || ninja -C "$build" -t clean >/dev/null
fi
mkdir -p "$build"
build="$(cd "$build" && pwd)"
log="$build/cpu-steps.log"
: > "$log"
export CORVELLA_CPU_LOG="$log" CCACHE_DISABLE=1
CORVELLA_CPU_STEP=1 CCACHE_PREFIX="$root/scripts/build-cpu.sh" \
  /usr/bin/time -f "%U %S %e" -o "$build/cpu-total.txt" bash "$root/scripts/build.sh" "$@"
awk -v total="$(cat "$build/cpu-total.txt")" '
  { cpu = $1 + $2; name = $3
    if (name ~ /\.gch$/) kind = "precompiled headers"
    else if (name ~ /mocs_compilation/) kind = "mocs_compilation.cpp"
    else if (name ~ /qmlcache_loader/) kind = "QML cache loaders"
    else if (name ~ /\/\.rcc\//) kind = "resources"
    else if (name ~ /^tests\//) kind = "test compiles"
    else if (name ~ /^bench\//) kind = "benchmark compiles"
    else kind = "library and program compiles"
    sum[kind] += cpu; n[kind]++; all += cpu }
  END {
    for (k in sum) printf "%8.1f s %5.1f%% %5d  %s\n", sum[k], 100 * sum[k] / all, n[k], k | "sort -rn"
    close("sort -rn")
    split(total, t, " ")
    printf "%8.1f s in compiles; the whole build %.1f s of CPU (%.1f user, %.1f system) in %.0f s\n",
      all, t[1] + t[2], t[1], t[2], t[3] }' "$log"
echo "build-cpu: per compile in $log (user, system, output)"
