#!/usr/bin/env bash
# Builds Tessel and starts it. Usage: tools/run.sh [arguments for Tessel]
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
source tools/build-env.sh

cmake -S . -B build -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Tessel -j "$TESSEL_JOBS"
exec build/Tessel "$@"
