#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test (unit and end-to-end).
# A test that fails once is run again; the ones that needed it are named at the end, so a flaky
# test is seen rather than hidden by its retry. A bad end is never taken for noise: a test program that
# died by a signal or timed out, or an application that crashed or ended badly under a test (the
# end-to-end harness and the test mains write each to the ledger below), fails the run even where the
# retry passed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVELLA_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
t0=$(date +%s)
bash "$root/scripts/build.sh"
t1=$(date +%s)
cd "$build"
# Test slots, as many per core as the build says: a test that computes takes a core's, one that mostly
# waits takes one (see corvella_test_waits in cmake/CorvellaHelpers.cmake), so that the waiting ones leave
# no core idle. At most two slots per GiB of free memory, on a machine with many cores and little memory:
# a waiting end-to-end test runs its own display, buses and application (about 0.1 GiB a slot was seen).
per_core=$(cat test-slots-per-core)
slots=$((per_core * $(nproc)))
available_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || true)
if [ -n "$available_kib" ]; then
  memory_slots=$((2 * available_kib / 1048576))
  [ "$memory_slots" -ge "$slots" ] || slots=$((memory_slots > per_core ? memory_slots : per_core))
fi
status=0
log="$build/Testing/ctest-output.log"
mkdir -p "$build/Testing"
export CORVELLA_CRASH_LEDGER="$build/Testing/crashes" CORVELLA_SKIP_LEDGER="$build/Testing/skips"
rm -rf "$CORVELLA_CRASH_LEDGER" "$CORVELLA_SKIP_LEDGER"
mkdir -p "$CORVELLA_CRASH_LEDGER" "$CORVELLA_SKIP_LEDGER"
ctest -j "$slots" --output-on-failure --timeout 600 --repeat until-pass:2 "$@" 2>&1 | tee "$log" || status=$?
t2=$(date +%s)
# "N/M Test #K: name ...***Failed" is a first attempt; a test that finally failed is in the summary.
failed_once=$(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*\*\*\*(Failed|Timeout|Exception).*/\1/p' "$log" | sort -u)
failed_last=$(sed -nE '/^The following tests FAILED:/,/^$/s/^[[:space:]]+[0-9]+ - ([^ ]+) \(.*\)$/\1/p' "$log" | sort -u)
retried=$(comm -23 <(echo "$failed_once") <(echo "$failed_last") | grep -v '^$' || true)
# Empty when nothing needed its retry, so CI prints no flaky list.
if [ -n "$retried" ]; then echo "$retried" > "$build/Testing/flaky.txt"; else : > "$build/Testing/flaky.txt"; fi
# Checks that did not run are named with their reasons, never silent; empty when none skipped. The test
# mains write each skipped case with its reason to the skip ledger (its suite's entry passes when other
# cases ran). Other tests that skipped (SKIP_RETURN_CODE: the machine lacks what they need, such as a
# private mount namespace) are named by ctest, with the reason they printed ("SKIP: ...").
skipped="$build/Testing/skipped.txt"
cases_skipped=$(cat "$CORVELLA_SKIP_LEDGER"/* 2>/dev/null || true)
{
  [ -z "$cases_skipped" ] || echo "$cases_skipped"
  sed -nE 's/^[[:space:]]+[0-9]+ - ([^ ]+) \(Skipped\)$/\1/p' "$log" | sort -u | while read -r name; do
    # A suite whose cases all skipped is named above, case by case.
    if awk -F': ' -v t="$name" '$1 == t || index($1, t ".") == 1 {found = 1} END {exit !found}' \
      <<<"$cases_skipped"; then continue; fi
    reason=$(awk -v t="$name" '$0 ~ "^[0-9]+/[0-9]+ Test: " && $3 == t {on = 1; next}
      on && /^SKIP:/ {sub(/^SKIP: */, ""); print; exit} on && /^<end of output>/ {on = 0}' \
      "$build/Testing/Temporary/LastTest.log" 2>/dev/null)
    echo "$name${reason:+: $reason}"
  done
} | sort -u >"$skipped"
# Bad ends fail the run whatever the retry did: a test program that died by any signal or timed out (a
# hang is never timing noise), and the application's crashes and bad ends the tests wrote to the ledger.
# ctest writes "***Exception: SegFault" (also Illegal, Numerical, Other), or the signal's words before it
# ("Subprocess aborted***Exception:", "Subprocess terminated***Exception:", "Bus error***Exception:"), and
# "***Timeout".
crashes="$build/Testing/crashes.txt"
{
  sed -nE -e 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) [ .]*([A-Za-z ]*)\*\*\*Exception: *([A-Za-z]*).*/\1: the test program died (\2\3)/p' \
    -e 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*\*\*\*Timeout.*/\1: the test program did not finish in its time (a hang)/p' "$log"
  cat "$CORVELLA_CRASH_LEDGER"/* 2>/dev/null || true
} | sort -u >"$crashes"
# Entries are named after their GoogleTest suites; two programs with one suite name would share an entry's
# name, its timings and its lines here (corvella_add_test's NAME_PREFIX keeps them apart).
shared_names=$(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#([0-9]+): ([^ ]+) .*/\1 \2/p' "$log" | sort -u |
  awk '{print $2}' | sort | uniq -d)
echo "build: $((t1 - t0)) s, tests: $((t2 - t1)) s, cores: $(nproc)"
if [ -n "$shared_names" ]; then
  echo "test entries sharing a name (give one program a NAME_PREFIX):"
  echo "$shared_names" | sed 's/^/  /'
  status=1
fi
if [ -n "$retried" ]; then
  echo "passed only on their retry (flaky):"
  echo "$retried" | sed 's/^/  /'
fi
if [ -s "$skipped" ]; then
  echo "skipped (did not run here):"
  sed 's/^/  /' "$skipped"
fi
if [ -s "$crashes" ]; then
  echo "crashed or ended badly (the run fails, whatever a retry did):"
  sed 's/^/  /' "$crashes"
  status=1
fi
exit $status
