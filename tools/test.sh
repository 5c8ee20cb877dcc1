#!/usr/bin/env bash
# Builds Tessel with its tests and benchmarks and runs every test: unit, GUI (under Xvfb),
# a short benchmark pass and the fuzz targets (replayed corpus and bounded mutation runs;
# with clang's libFuzzer as well, for TESSEL_FUZZ_SECONDS per target, default 20). After the normal
# run, the clang build of the fuzz targets runs the unit and GUI tests again under ASan, UBSan and
# leak checking (tools/sanitize.sh); TESSEL_SANITIZED_SUITE=0 skips that pass.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/build-env.sh
# Each phase's time, printed as a table at the end.
TESSEL_PHASE_LOG=$(mktemp)
export TESSEL_PHASE_LOG
trap 'rm -f "$TESSEL_PHASE_LOG"' EXIT

phase_started=$(date +%s)
tools/install-deps.sh
tessel_phase "packages" "$phase_started"

started=$(date +%s)

cmake -S . -B build -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTESSEL_BUILD_TESTS=ON -DTESSEL_BUILD_BENCHMARKS=ON -DTESSEL_BUILD_TEST_PLUGIN=ON -DTESSEL_DEBUG_INFO=lines >/dev/null
cmake --build build -j "$TESSEL_JOBS"
tessel_phase "build" "$started"
phase_started=$(date +%s)

# GUI tests need an X server: tools/ctest-x.sh starts private ones (one shared, and one for each test
# that moves the pointer, types or depends on focus, as many as run at once). The test programs keep
# themselves apart from the machine (no JACK or ALSA device, installed plug-in, system bus or home
# folder of the user's); the JUnit report keeps what each test printed, for the skip report below.
mkdir -p build/test-output
junit="$PWD/build/test-output/ctest-junit.xml"
rm -f "$junit"
set +e
tools/ctest-x.sh --test-dir build --output-on-failure -j "$TESSEL_JOBS" --timeout 600 --output-junit "$junit" \
    | tee build/test-output/ctest.log
ctest_status=${PIPESTATUS[0]}
set -e
tessel_phase "tests" "$phase_started"

# Each skipped test with its reason; a test program (folder) of which every test was skipped fails the run.
skip_status=0
skipped_count=0
if [ -f "$junit" ]; then
    set +e
    python3 tools/test-skips.py "$junit" build > build/test-output/skips.txt
    skip_status=$?
    set -e
    skipped_count=$(grep -c '^skipped: ' build/test-output/skips.txt || true)
    if [ "$ctest_status" -eq 0 ] && [ "$skip_status" -ne 0 ]; then
        ctest_status=$skip_status
    fi
fi

if [ "$ctest_status" -eq 0 ] && [ "${TESSEL_SANITIZED_SUITE:-1}" != "0" ]; then
    set +e
    tools/sanitize.sh
    ctest_status=$?
    set -e
fi

if [ "$ctest_status" -eq 0 ] && ls tests/fuzz/*.cpp >/dev/null 2>&1 && [ "${TESSEL_FUZZ_SECONDS:-20}" != "0" ]; then
    set +e
    tools/fuzz.sh "${TESSEL_FUZZ_SECONDS:-20}"
    ctest_status=$?
    set -e
fi

echo "tools/test.sh: build and tests took $(( $(date +%s) - started )) s (packages aside); by phase:"
awk -F '\t' '{ printf "  %-44s %6d s\n", $1, $2 }' "$TESSEL_PHASE_LOG"
cp "$TESSEL_PHASE_LOG" build/test-output/phases.txt

# The skipped tests with their reasons, then the summary once more as the last line:
# "tests: N passed, N failed, N skipped" (ctest counts a skipped test as passed).
if [ -s build/test-output/skips.txt ]; then
    cat build/test-output/skips.txt
fi
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' build/test-output/ctest.log | tail -n 1)
total=$(echo "$summary" | sed -E 's/.* out of ([0-9]+).*/\1/')
failed=$(echo "$summary" | sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/')
if [ -n "$summary" ]; then
    echo "tests: $(( total - failed - skipped_count )) passed, $failed failed, $skipped_count skipped"
fi
exit "$ctest_status"
