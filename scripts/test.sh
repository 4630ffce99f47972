#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs the whole test suite.
# Extra arguments go to CMake, e.g. scripts/test.sh -DSANITIZE=address,undefined
# Environment: BUILD_DIR (default build); BUILD_JOBS, the parallel compile
# jobs, and TEST_JOBS, the tests run at once (both default to every core; on
# a shared machine ask for fewer).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja "$@"
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}"
ctest --test-dir "$build" --output-on-failure -j "${TEST_JOBS:-$(nproc)}"
