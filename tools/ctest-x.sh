#!/usr/bin/env bash
# Runs ctest (arguments handed on) under X servers of its own: one shared display for the tests that
# need any display, and one display each for as many tests as run at once among those that move the
# pointer, type keys or depend on focus (a test's own X server keeps those from disturbing each
# other, so they need not wait for one another). ctest hands the displays out as resources
# (RESOURCE_GROUPS "xdisplay:1", see tessel_add_gtest); tests/support/TestDisplay reads the one given.
#   tools/ctest-x.sh --test-dir build --output-on-failure -j 2
# TESSEL_JOBS (default: the cores) is the number of displays for such tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-env.sh

folder=$(mktemp -d "${TMPDIR:-/tmp}/tessel-ctest-x.XXXXXX")
export XAUTHORITY="$folder/Xauthority"
touch "$XAUTHORITY"
servers=()

stop_servers()
{
    local pid
    for pid in "${servers[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${servers[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$folder"
}
trap stop_servers EXIT

# Starts an Xvfb on the first display number from 100 up that is free and prints that number. A number
# another program takes at the same moment makes this Xvfb fail, and the next number is tried.
start_server()
{
    local number=100 pid waited
    while [ "$number" -lt 1000 ]; do
        if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then
            xauth -q add ":$number" . "$(mcookie)"
            Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp -auth "$XAUTHORITY" \
                >"$folder/Xvfb-$number.log" 2>&1 &
            pid=$!
            for waited in $(seq 1 100); do
                if [ -S "/tmp/.X11-unix/X$number" ] && xdpyinfo -display ":$number" >/dev/null 2>&1; then
                    servers+=("$pid")
                    started_display=$number
                    return 0
                fi
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
        number=$(( number + 1 ))
    done
    echo "tools/ctest-x.sh: no X server could be started" >&2
    return 1
}

start_server
export DISPLAY=":$started_display"

spec="$folder/resources.json"
entries=""
for _ in $(seq 1 "$TESSEL_JOBS"); do
    start_server
    entries+="${entries:+, }{ \"id\": \"x$started_display\", \"slots\": 1 }"
done
printf '{ "version": { "major": 1, "minor": 0 },\n  "local": [ { "xdisplay": [ %s ] } ] }\n' "$entries" > "$spec"

set +e
ctest --resource-spec-file "$spec" "$@"
status=$?
set -e
exit "$status"
