#!/usr/bin/env bash
# Sets up a fresh machine, builds the library and the host runner, and runs
# the face graph on frames made by our own tools. Arguments go to the runner.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target host_runner
exec "$build/tools/host_runner/host_runner" "$@"
