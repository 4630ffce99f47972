#!/usr/bin/env bash
# Sets up a fresh machine, builds the library and the host runner, and runs
# the face graph on frames made by our own tools. Arguments go to the runner
# and are taken from the caller's directory (`scripts/run.sh photos/*.jpg`);
# the set-up and build speak on standard error, the runner's results alone
# go to standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
"$root/scripts/setup.sh" >&2
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target host_runner >&2
exec "$build/tools/host_runner/host_runner" "$@"
