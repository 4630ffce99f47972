#!/usr/bin/env bash
# Runs the kernels' tests and the bundled face model's with the direct
# convolution's AVX-512 VNNI loops built against plain C++ forms of their
# intrinsics (avx512_emulation/emulated_intrinsics.h) and the CPU taken for
# one with AVX-512 VNNI: on a machine without AVX-512, the way to run that
# level's source before a machine with it does. It checks the source (lane
# counts, masks, offsets, operand order), not the compiler's AVX-512 code.
#
# Usage: scripts/avx512_emulation.sh [KERNELS TEST ARGUMENTS...]
# e.g. --gtest_filter='QuantizedDirectConv*'. Environment: BUILD_DIR
# (default build), BUILD_JOBS (default 4), EMULATION_FLAGS (compile and
# link flags of the emulated objects, e.g. -fsanitize=address,undefined).
# The emulated programs go to $BUILD_DIR/avx512-emulation/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=$build/avx512-emulation
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja >/dev/null
ninja -C "$build" -j "${BUILD_JOBS:-4}" tflite_kernels_test tools_face_model_test
mkdir -p "$out"

# Every 512-bit intrinsic the loops use must have an emulated form.
emulated=$(grep -o '^#define _mm512_[a-z0-9_]*' scripts/avx512_emulation/emulated_intrinsics.h |
           cut -d' ' -f2 | sort -u)
used=$(cat tflite/kernels/direct_conv_vnni.cc tflite/kernels/direct_conv_simd.inc \
           tflite/kernels/direct_conv_loops.h | grep -o '_mm512_[a-z0-9_]*' | sort -u)
missing=$(comm -13 <(echo "$emulated") <(echo "$used"))
if [ -n "$missing" ]; then
  echo "not emulated: $missing" >&2
  exit 1
fi

# The VNNI file with the emulation in place of <immintrin.h>, compiled for
# AVX2; direct_conv.cc with every AVX-512 feature reported.
python3 - "$build" "$out" <<'PY'
import json, shlex, sys
build, out = sys.argv[1], sys.argv[2]
def rewrite(src, dst, pairs):
    text = open(src).read()
    for old, new, count in pairs:
        if text.count(old) != count:
            sys.exit(f"{src}: expected {count} of {old!r}, found {text.count(old)}")
        text = text.replace(old, new)
    open(dst, "w").write(text)
rewrite("tflite/kernels/direct_conv_vnni.cc", f"{out}/direct_conv_vnni.cc", [
    ("#include <immintrin.h>", '#include "scripts/avx512_emulation/emulated_intrinsics.h"', 1),
    ('#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vnni")', '#pragma GCC target("avx2")', 1)])
rewrite("tflite/kernels/direct_conv.cc", f"{out}/direct_conv.cc", [
    ('__builtin_cpu_supports("avx512', 'EmulatedCpuSupports("avx512', 4),
    ("DirectConvIsa DetectIsa() {",
     "bool EmulatedCpuSupports(const char*) { return true; }\nDirectConvIsa DetectIsa() {", 1)])
commands = {e["file"]: e["command"] for e in json.load(open(f"{build}/compile_commands.json"))}
with open(f"{out}/compile.sh", "w") as f:
    for name in ("direct_conv_vnni.cc", "direct_conv.cc"):
        words = shlex.split(next(c for k, c in commands.items() if k.endswith("/tflite/kernels/" + name)))
        words = words[:words.index("-o")] + ["-Wno-psabi", "$EMULATION_FLAGS", "-o", f"{out}/{name}.o", "-c", f"{out}/{name}"]
        f.write(" ".join(w if w == "$EMULATION_FLAGS" else shlex.quote(w) for w in words) + " &\n")
    f.write("wait\n")
PY
EMULATION_FLAGS=${EMULATION_FLAGS:-} bash -e "$out/compile.sh"

# Each test linked as the build links it, the emulated objects first.
objs="$PWD/$out/direct_conv_vnni.cc.o $PWD/$out/direct_conv.cc.o"
for t in tflite/kernels/tflite_kernels_test tools/face_model/tools_face_model_test; do
  link=$(ninja -C "$build" -t commands "$t" | tail -1)
  link=${link/ -o $t / ${EMULATION_FLAGS:-} $objs -o avx512-emulation/$(basename "$t") }
  (cd "$build" && eval "$link")
done

"$out/tflite_kernels_test" "$@"
"$out/tools_face_model_test"
