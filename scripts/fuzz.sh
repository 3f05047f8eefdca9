#!/usr/bin/env bash
# Builds the libFuzzer targets (ASan + UBSan) in build-fuzz and runs each for a set time, starting from
# its committed seed corpus (fuzz/corpus/<target>). Needs `scripts/setup.sh --dev` for libFuzzer.
#   scripts/fuzz.sh [seconds per target (60)] [target...]
# A finding is written to build-fuzz/findings/<target>/; mend it with a regression test that holds it.
#
# The code is compiled by g++, as everywhere else: Debian's clang 14 cannot use libstdc++ 12's
# std::expected. g++ marks every basic block (-fsanitize-coverage=trace-pc) and every comparison
# (trace-cmp); fuzz/FuzzCoverage.cpp turns the blocks into counters libFuzzer reads, and clang's
# libFuzzer runtime drives the search.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
seconds="${1:-60}"
shift || true
all=(fuzz_note fuzz_record_file fuzz_records fuzz_spaces fuzz_settings_mirror fuzz_vocabulary fuzz_features fuzz_audiofile
     fuzz_history fuzz_instance_message fuzz_archive fuzz_pdf fuzz_media)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
runtime=$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null | sort -V | tail -1 || true)
[ -n "$runtime" ] || { echo "fuzz: libFuzzer missing; run scripts/setup.sh --dev" >&2; exit 1; }

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# With the build type's flags, so that CMake's compiler checks (built without a build type) link.
optimised="-O1 -DNDEBUG -fsanitize-coverage=trace-pc,trace-cmp"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# The sanitizer builds' cache: these objects would push the normal build's out of the shared one.
export CCACHE_DIR="${CORVELLA_SANITIZER_CCACHE_DIR:-$HOME/.cache/corvella-ccache-sanitizers}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# No target reads a model, so the libtorch backend (the slowest unit to compile) stays out.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLA_BUILD_FUZZ=ON \
  -DCORVELLA_FUZZ_RUNTIME="$runtime" \
  -DCORVELLA_BUILD_TESTS=OFF -DCORVELLA_BUILD_BENCH=OFF -DCORVELLA_USE_MOLD=OFF -DCORVELLA_DEBUG_INFO=lines \
  -DCMAKE_DISABLE_FIND_PACKAGE_Torch=ON \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimised" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimised" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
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
