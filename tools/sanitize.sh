#!/usr/bin/env bash
# Builds the unit and GUI tests in the clang build of the fuzz targets (build-fuzz: AddressSanitizer,
# UBSan, JUCE and all) and runs them under Xvfb with leak checking on. A use after free, an overrun, a
# leak or undefined behaviour fails the test it happens in, and the run. Arguments are handed to ctest (-R PATTERN).
# The suppression files in tools/sanitizers/ name third-party code only.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-env.sh
source tools/sanitizers/clang-build.sh

started=$(date +%s)
# TESSEL_CLANG_BUILD_DONE=1: tools/test.sh has built build-fuzz already (and may be running the fuzz
# targets from it, so no make runs there now).
if [ "${TESSEL_CLANG_BUILD_DONE:-0}" != "1" ]; then
    configure_clang_build
    cmake --build build-fuzz -j "$TESSEL_JOBS"
    tessel_phase "sanitized build" "$started"
fi
built=$(date +%s)

sanitizer_environment
mkdir -p build-fuzz/test-output
# The runs of the real program (ApplicationRun, DesktopRun) wait on the wall clock for another
# process's window and exit, which a sanitized program on a loaded machine misses (as do the big-bank
# tests, which bound the time between paints of a window while 424 instruments are made); the window's whole
# life, close and quit included, is checked in-process by tests_app. A few window and ring tests also
# wait on the wall clock for what other threads do, and a sanitized program runs several times slower:
# a case that fails is run once more. That second chance is for the wall clock only: a sanitizer report
# anywhere in the run fails it, in a case that passed when run again as in one that passed (a report from
# a process the test started). ctest's record of the run (LastTest.log) keeps every run of every case
# with all it printed, which tools/sanitizers/reports.py reads; it names the reports and the cases run
# again, each with the line its first run failed on, at the end of the output.
set +e
tools/ctest-x.sh --test-dir build-fuzz --output-on-failure -j "$TESSEL_JOBS" --timeout 900 --repeat until-pass:2 \
          --test-output-size-passed 8388608 --test-output-size-failed 8388608 \
          -E '^(ApplicationRun|DesktopRun|BigBankTest)\.' "$@" \
    | tee build-fuzz/test-output/ctest.log
status=${PIPESTATUS[0]}
cp build-fuzz/Testing/Temporary/LastTest.log build-fuzz/test-output/ctest-runs.log
python3 tools/sanitizers/reports.py build-fuzz/test-output/ctest-runs.log | tee build-fuzz/test-output/sanitizer-reports.txt
reports_status=${PIPESTATUS[0]}
set -e
if [ "$status" -eq 0 ]; then
    status=$reports_status
fi

tessel_phase "sanitized tests" "$built"
echo "tools/sanitize.sh: build $(( built - started )) s, tests $(( $(date +%s) - built )) s"
exit "$status"
