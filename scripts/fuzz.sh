#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build-fuzz and runs each for a set time,
# starting from its committed seed corpus (fuzz/corpus/<target>). Needs `scripts/setup.sh --dev`.
#   scripts/fuzz.sh [seconds per target (60)] [target...]
# A finding is written to build-fuzz/findings/<target>/; mend it with a regression test that holds it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
seconds="${1:-60}"
shift || true
all=(fuzz_note fuzz_spaces fuzz_settings_mirror fuzz_vocabulary fuzz_features fuzz_audiofile fuzz_history)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
command -v clang++ >/dev/null || { echo "fuzz: clang++ missing; run scripts/setup.sh --dev" >&2; exit 1; }

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -gline-tables-only"
if [ ! -f "$build/build.ninja" ]; then
  CCACHE_DISABLE=1 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCORVELLA_BUILD_FUZZ=ON \
    -DCORVELLA_BUILD_TESTS=OFF -DCORVELLA_BUILD_BENCH=OFF -DCORVELLA_USE_MOLD=OFF -DCORVELLA_DEBUG_INFO=none \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
nice -n 10 cmake --build "$build" -j "${CORVELLA_FUZZ_JOBS:-3}" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  # The committed seeds stay as they are; what the run finds goes to the build folder.
  cp -n "$root/fuzz/corpus/$t"/* "$corpus"/ 2>/dev/null || true
  echo "== $t (${seconds} s)"
  if ! (cd "$findings" && QT_QPA_PLATFORM=offscreen "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1 "$corpus" >"$build/$t.log" 2>&1); then
    status=1
    echo "   FINDING: see $build/$t.log and $findings"
  fi
  grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec|^#[0-9]+.*DONE' "$build/$t.log" | tr '\n' ' '
  echo
done
exit $status
