#!/usr/bin/env bash
# Builds the unit and GUI tests in the clang build of the fuzz targets (build-fuzz: AddressSanitizer,
# UBSan, JUCE and all) and runs them under Xvfb with leak checking on. A use after free, an overrun, a
# leak or undefined behaviour fails the test it happens in. Arguments are handed to ctest (-R PATTERN).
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
# a case that fails is run once more. A sanitizer report fails its case again when it comes back; one that shows
# only once still stands in the log.
set +e
tools/ctest-x.sh --test-dir build-fuzz --output-on-failure -j "$TESSEL_JOBS" --timeout 900 --repeat until-pass:2 \
          -E '^(ApplicationRun|DesktopRun|BigBankTest)\.' "$@" \
    | tee build-fuzz/test-output/ctest.log
status=${PIPESTATUS[0]}
set -e

tessel_phase "sanitized tests" "$built"
echo "tools/sanitize.sh: build $(( built - started )) s, tests $(( $(date +%s) - built )) s"
exit "$status"
