#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs the whole test suite.
# Extra arguments go to CMake, e.g. scripts/test.sh -DSANITIZE=address,undefined
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja "$@"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
