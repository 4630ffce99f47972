#!/usr/bin/env bash
# Builds every libFuzzer target with clang under the address and
# undefined-behaviour sanitizers, in a build directory of its own, and runs
# each for SECONDS (default 60) from its seed corpus (<target>_corpus beside
# its sources). New inputs go to $BUILD_DIR/fuzz-corpus/<target>, findings
# to $BUILD_DIR/fuzz-artifacts/, each run's output to
# $BUILD_DIR/fuzz-logs/<target>.log. Exits non-zero when a target found
# something.
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
# Named targets are the only ones built; without names, every target is.
# Environment: BUILD_DIR (default build-fuzz); FUZZ_JOBS, the number of
# targets run at once (default 1: each in turn); BUILD_JOBS, the parallel
# compile jobs (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
build=${BUILD_DIR:-build-fuzz}
jobs=${FUZZ_JOBS:-1}

scripts/setup.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DOW_BUILD_BENCHMARKS=OFF \
  -DOW_FUZZ=ON -DSANITIZE=address,undefined,fuzzer-no-link >/dev/null
status=0
# A target that does not build is reported; the others still run.
if [ $# -gt 0 ]; then
  build_targets=("$@")
  [[ " $* " == *" model_fuzzer "* ]] && build_targets+=(tflite_fuzz_seeds)
else
  build_targets=(ow_fuzzers proto_util_lite_fuzzer template_expander_fuzzer
                 model_fuzzer Kernel_common_src_Basic_read_fuzzer
                 tflite_fuzz_seeds)
fi
if ! cmake --build "$build" -j "${BUILD_JOBS:-4}" --target "${build_targets[@]}" \
     -- -k 0; then
  echo "fuzz.sh: some targets did not build; running the others" >&2
  status=1
fi

# The model fuzzer's seeds are written by a tool of the build.
mkdir -p "$build/fuzz-seeds/model_fuzzer"
if [ -x "$build/tflite/tflite_fuzz_seeds" ]; then
  "$build/tflite/tflite_fuzz_seeds" "$build/fuzz-seeds/model_fuzzer"
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find "$build" -type f -perm -u+x -name '*_fuzzer' \
                           -printf '%f\n' | sort)
fi

mkdir -p "$build/fuzz-logs" "$build/fuzz-artifacts"
run_one() {
  local name=$1 exe seeds
  exe=$(find "$build" -type f -perm -u+x -name "$name" | head -1)
  if [ -z "$exe" ]; then
    echo "fuzz.sh: $name was not built" >"$build/fuzz-logs/$name.log"
    return 1
  fi
  seeds=$(find . -path "./$build" -prune -o -type d -name "${name}_corpus" \
            -print | head -1)
  [ -z "$seeds" ] && [ -d "$build/fuzz-seeds/$name" ] && seeds="$build/fuzz-seeds/$name"
  mkdir -p "$build/fuzz-corpus/$name"
  nice -n 10 "$exe" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" \
    "$build/fuzz-corpus/$name" ${seeds:+"$seeds"} \
    >"$build/fuzz-logs/$name.log" 2>&1
}
export -f run_one
export build seconds

printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_one {} || echo "FINDING: {}"' || status=1

# One line per target: executions, coverage and features at the end.
printf '%-36s %10s %8s %8s %8s\n' target seconds runs cov ft
for name in "${targets[@]}"; do
  log="$build/fuzz-logs/$name.log"
  # A run cut short by a finding lacks some of these lines.
  runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | awk '{print $2}' || true)
  time=$(grep -oE 'Done [0-9]+ runs in [0-9]+ second' "$log" | awk '{print $5}' || true)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(grep -oE 'cov: [0-9]+' <<<"$last" | awk '{print $2}' || true)
  ft=$(grep -oE 'ft: [0-9]+' <<<"$last" | awk '{print $2}' || true)
  printf '%-36s %10s %8s %8s %8s\n' "$name" "${time:--}" "${runs:--}" \
    "${cov:--}" "${ft:--}"
  if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:' "$log"; then
    echo "  finding: see $log"
    status=1
  fi
done
exit $status
