#!/usr/bin/env bash
# Builds Tessel with its tests and benchmarks and runs every test: unit, GUI (under Xvfb),
# a short benchmark pass and the fuzz targets (replayed corpus and bounded mutation runs;
# with clang's libFuzzer as well, for TESSEL_FUZZ_SECONDS per target, default 20). After the normal
# run, the clang build of the fuzz targets runs the unit and GUI tests again under ASan, UBSan and
# leak checking (tools/sanitize.sh); TESSEL_SANITIZED_SUITE=0 skips that pass. The libFuzzer runs come
# last, with the machine to themselves.
#
# The two builds and the runs overlap where one leaves the cores idle: the clang build compiles at the
# lowest priority beside the normal build and its tests (much of a GUI test is waiting), so it only takes
# time they leave. Every check of a sequential run is kept.
#
# Nothing it starts outlives it: interrupted (SIGINT, SIGTERM, SIGHUP) it stops every process below it
# before it exits, and the clang build, which runs in a session of its own, ends when this script ends,
# however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/build-env.sh
source tools/process-tree.sh
source tools/sanitizers/clang-build.sh
# Each phase's time, printed as a table at the end.
TESSEL_PHASE_LOG=$(mktemp)
export TESSEL_PHASE_LOG
tessel_end_with_this_shell 'rm -f "$TESSEL_PHASE_LOG"'

phase_started=$(date +%s)
tools/install-deps.sh
tessel_phase "packages" "$phase_started"

started=$(date +%s)

cmake -S . -B build -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTESSEL_BUILD_TESTS=ON -DTESSEL_BUILD_BENCHMARKS=ON -DTESSEL_BUILD_TEST_PLUGIN=ON -DTESSEL_DEBUG_INFO=lines >/dev/null

run_sanitized=0
[ "${TESSEL_SANITIZED_SUITE:-1}" != "0" ] && run_sanitized=1
run_fuzz=0
if ls tests/fuzz/*.cpp >/dev/null 2>&1 && [ "${TESSEL_FUZZ_SECONDS:-20}" != "0" ]; then
    run_fuzz=1
fi

# The clang build (build-fuzz) starts now, at the lowest priority, beside the normal build and its
# tests. Only this script's own jobs ever run make in build-fuzz, one at a time: this one is waited for
# (or stopped) before the build is finished in the foreground, and the sanitized tests and fuzz runs
# start after that. Its output goes to build-fuzz/background-build.log; a compile error shows again when
# the foreground finishes the build.
clang_build_pid=""
clang_build_started=$(date +%s)
stop_clang_build()
{
    if [ -n "$clang_build_pid" ]; then
        kill -TERM -- "-$clang_build_pid" 2>/dev/null || true
        wait "$clang_build_pid" 2>/dev/null || true
        clang_build_pid=""
    fi
}
if [ "$run_sanitized" = 1 ] || [ "$run_fuzz" = 1 ]; then
    configure_clang_build
    # A session and process group of its own (setsid), so that stopping it stops its compilers too.
    # The kernel's automatic grouping (on by default) shares the cores evenly between sessions, each
    # process's nice counting only within its own: the new session's group is given the lowest
    # priority too, or the two builds would share the cores and the tests start no earlier.
    # Outside this script's process group, the build would outlive a SIGKILL to the group: the shell
    # that leads its session is told when this script ends, however it ends (setpriv --pdeathsig: the
    # kernel sends it SIGTERM), and then ends its whole group. It checks first that this script had not
    # ended before it was told to be told.
    setsid setpriv --pdeathsig TERM bash -c '
        [ "$PPID" = "$1" ] || exit 1
        trap "trap - TERM; kill -TERM 0" TERM
        echo 19 > /proc/self/autogroup 2>/dev/null || true
        nice -n 19 cmake --build build-fuzz -j "$2" &
        wait "$!"' clang-build "$$" "$TESSEL_JOBS" > build-fuzz/background-build.log 2>&1 &
    clang_build_pid=$!
fi

tessel_waited cmake --build build -j "$TESSEL_JOBS"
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
tessel_waited bash -c 'tools/ctest-x.sh "$@" | tee build/test-output/ctest.log; exit "${PIPESTATUS[0]}"' ctest-x \
    --test-dir build --output-on-failure -j "$TESSEL_JOBS" --timeout 600 --output-junit "$junit"
ctest_status=$?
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

if [ -n "$clang_build_pid" ]; then
    if [ "$ctest_status" -eq 0 ]; then
        # Alone on the machine now, the low priority no longer holds it back.
        wait "$clang_build_pid" 2>/dev/null || true
        clang_build_pid=""
        phase_started=$(date +%s)
        set +e
        tessel_waited cmake --build build-fuzz -j "$TESSEL_JOBS"
        clang_build_status=$?
        set -e
        tessel_phase "sanitized build (beside the build and tests)" "$clang_build_started"
        tessel_phase "sanitized build (what was left after the tests)" "$phase_started"
        if [ "$clang_build_status" -ne 0 ]; then
            ctest_status=$clang_build_status
        fi
    else
        stop_clang_build
    fi
fi

if [ "$ctest_status" -eq 0 ]; then
    if [ "$run_sanitized" = 1 ]; then
        set +e
        tessel_waited env TESSEL_CLANG_BUILD_DONE=1 tools/sanitize.sh
        ctest_status=$?
        set -e
    fi
    # The fuzz targets run after the sanitized tests, with the machine to themselves: libFuzzer's limits
    # are wall-clock (a target's run time and each input's time-out), so beside the tests a target ran a
    # fraction of the inputs it runs alone, and an input slowed by the load could be taken for one
    # that hangs.
    if [ "$run_fuzz" = 1 ]; then
        set +e
        tessel_waited env TESSEL_CLANG_BUILD_DONE=1 bash -c 'tools/fuzz.sh "$1" 2>&1 | tee build-fuzz/fuzz-runs.log; exit "${PIPESTATUS[0]}"' fuzz \
            "${TESSEL_FUZZ_SECONDS:-20}"
        fuzz_status=$?
        set -e
        if [ "$ctest_status" -eq 0 ]; then
            ctest_status=$fuzz_status
        fi
    fi
fi

echo "tools/test.sh: build and tests took $(( $(date +%s) - started )) s (packages aside); by phase:"
awk -F '\t' '{ printf "  %-70s %6d s\n", $1, $2 }' "$TESSEL_PHASE_LOG"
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
