#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UBSan, and runs each for the
# given number of seconds (default 20) from its seed corpus. Crashes are left in build-fuzz/crashes.
# An input that runs longer than TESSEL_FUZZ_TIMEOUT seconds (default 5) is a finding, as is any
# sanitizer report: UBSan halts on its first one.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
# A fixed seed keeps CI runs reproducible; TESSEL_FUZZ_SEED=0 lets libFuzzer pick one for longer hunts.
seed="${TESSEL_FUZZ_SEED:-1}"
timeout="${TESSEL_FUZZ_TIMEOUT:-5}"
source tools/build-env.sh
source tools/sanitizers/clang-build.sh

configure_clang_build
cmake --build build-fuzz --target tessel_fuzz_all -j "$TESSEL_JOBS"

mkdir -p build-fuzz/crashes
# The suite's sanitizer settings (UBSan halts at the first report), without leak checking here.
sanitizer_environment
export ASAN_OPTIONS="${ASAN_OPTIONS}:detect_leaks=0"
status=0
for target in build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="tests/fuzz/corpus/${name#fuzz_}"
    work="build-fuzz/corpus/${name#fuzz_}"
    mkdir -p "$work"
    echo "== $name for ${seconds}s"
    if ! "$target" -max_total_time="$seconds" -seed="$seed" -timeout="$timeout" -print_final_stats=0 -artifact_prefix=build-fuzz/crashes/ \
            "$work" $( [ -d "$corpus" ] && echo "$corpus" ) > "build-fuzz/$name.log" 2>&1; then
        echo "$name FAILED:"; tail -n 40 "build-fuzz/$name.log"; status=1
    fi
done
exit $status
