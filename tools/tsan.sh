#!/usr/bin/env bash
# Builds the test programs that hold the cross-thread tests with clang's ThreadSanitizer (build-tsan)
# and runs those tests: the audio, MIDI and message-thread hand-overs, the BLE-MIDI queue, the log
# queues and the analytics thread. In each of them producer and consumer run at the same time, so a
# data race or a lock-order inversion in Tessel's code fails its test. tools/sanitizers/tsan.supp
# names the reports that come from the framework's own code, each with the reason.
# Arguments are handed to ctest (for instance --repeat until-fail:20).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-env.sh

started=$(date +%s)
CC=clang CXX=clang++ cmake -S . -B build-tsan -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSEL_TSAN=ON -DTESSEL_BUILD_TESTS=ON -DTESSEL_BUILD_TEST_PLUGIN=OFF -DTESSEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan -j "$TESSEL_JOBS" --target \
    tests_vocabulary tests_devicelink tests_graph tests_instruments tests_analytics
built=$(date +%s)

# The cross-thread tests, by suite and name.
tests='^(AudioThreadLog|BluetoothMidi|MidiLearn|MidiThruQueue|PluginGraphPatch|ParameterHandOver|DestinationTest|HttpRequest)\.'
tests+='|^FrameCodec\.DeferredLog|^PluginHost\.Reports'

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/tools/sanitizers/tsan.supp:${TSAN_OPTIONS:-}"
mkdir -p build-tsan/test-output
set +e
tools/ctest-x.sh --test-dir build-tsan --output-on-failure -j "$TESSEL_JOBS" --timeout 900 -R "$tests" "$@"
status=$?
set -e

echo "tools/tsan.sh: build $(( built - started )) s, tests $(( $(date +%s) - built )) s"
exit "$status"
