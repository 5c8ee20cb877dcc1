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

# GUI tests need an X server; a private Xvfb serves every test of this run.
mkdir -p build/test-output
set +e
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    ctest --test-dir build --output-on-failure -j "$TESSEL_JOBS" --timeout 600 | tee build/test-output/ctest.log
ctest_status=${PIPESTATUS[0]}
set -e
tessel_phase "tests" "$phase_started"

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

# The summary once more as the last line: "tests: N passed, N failed".
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' build/test-output/ctest.log | tail -n 1)
total=$(echo "$summary" | sed -E 's/.* out of ([0-9]+).*/\1/')
failed=$(echo "$summary" | sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/')
if [ -n "$summary" ]; then
    echo "tests: $(( total - failed )) passed, $failed failed"
fi
exit "$ctest_status"
