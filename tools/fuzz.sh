#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UBSan, and runs each for the
# given number of seconds (default 20) from its seed corpus, as many at once as TESSEL_JOBS (the
# cores). Crashes are left in build-fuzz/crashes. An input that runs longer than TESSEL_FUZZ_TIMEOUT
# seconds (default 5) is a finding, as is any sanitizer report: UBSan halts on its first one.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
# A fixed seed keeps CI runs reproducible; TESSEL_FUZZ_SEED=0 lets libFuzzer pick one for longer hunts.
seed="${TESSEL_FUZZ_SEED:-1}"
timeout="${TESSEL_FUZZ_TIMEOUT:-5}"
source tools/build-env.sh
source tools/process-tree.sh
source tools/sanitizers/clang-build.sh
# Interrupted, it stops the targets it runs (which, started in the background, would not see a SIGINT).
tessel_end_with_this_shell

started=$(date +%s)
# TESSEL_CLANG_BUILD_DONE=1: tools/test.sh has built build-fuzz already.
if [ "${TESSEL_CLANG_BUILD_DONE:-0}" != "1" ]; then
    configure_clang_build
    cmake --build build-fuzz --target tessel_fuzz_all -j "$TESSEL_JOBS"
    tessel_phase "fuzz build" "$started"
    started=$(date +%s)
fi

mkdir -p build-fuzz/crashes
# The suite's sanitizer settings (UBSan halts at the first report), without leak checking here.
sanitizer_environment
export ASAN_OPTIONS="${ASAN_OPTIONS}:detect_leaks=0"

# Runs one target for its time; its output goes to build-fuzz/<target>.log, a finding fails it.
run_target()
{
    local target="$1" name corpus work
    name=$(basename "$target")
    corpus="tests/fuzz/corpus/${name#fuzz_}"
    work="build-fuzz/corpus/${name#fuzz_}"
    mkdir -p "$work"
    "$target" -max_total_time="$seconds" -seed="$seed" -timeout="$timeout" -print_final_stats=0 \
              -artifact_prefix=build-fuzz/crashes/ "$work" $( [ -d "$corpus" ] && echo "$corpus" ) \
              > "build-fuzz/$name.log" 2>&1
}

# Each target runs single-threaded for the same time whatever the machine, so as many run at once as
# there are cores; a target's result does not depend on what runs beside it.
targets=()
for target in build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$target" ] && targets+=("$target")
done
if [ "${#targets[@]}" -eq 0 ]; then
    echo "tools/fuzz.sh: no fuzz targets in build-fuzz/tests/fuzz (the build made none)" >&2
    exit 1
fi

status=0
running=()
finish_oldest()
{
    local pid="${running[0]%%:*}" target="${running[0]#*:}"
    running=("${running[@]:1}")
    if wait "$pid"; then
        echo "== $(basename "$target") ran ${seconds}s"
    else
        echo "$(basename "$target") FAILED:"; tail -n 40 "build-fuzz/$(basename "$target").log"; status=1
    fi
}
for target in "${targets[@]}"; do
    while [ "${#running[@]}" -ge "$TESSEL_JOBS" ]; do
        finish_oldest
    done
    run_target "$target" &
    running+=("$!:$target")
done
while [ "${#running[@]}" -gt 0 ]; do
    finish_oldest
done
tessel_phase "fuzz runs (${#targets[@]} targets, ${seconds} s each)" "$started"
exit $status
