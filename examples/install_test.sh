#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a host developer
# would: the example host compiled and linked through pkg-config alone finds
# the face in a bundled synthetic frame, the installed runner finds its
# library and models, and the CMake package config builds the example too.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$tmp/out" ] && cat "$tmp/out"
  exit 1
}

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/out" 2>&1 || fail "cmake --install"
for f in libmirrowin.so libmirrowin_graph.so; do
  [ -f "$prefix/lib/$f" ] || [ -n "$(find "$prefix" -name "$f")" ] || fail "no $f"
done

pc=$(find "$prefix" -name mirrowin.pc)
[ -n "$pc" ] || fail "no mirrowin.pc"
export PKG_CONFIG_PATH=$(dirname "$pc")
pkg-config --exists mirrowin || fail "pkg-config does not take mirrowin.pc"
protodir=$(pkg-config --variable=protodir mirrowin)
libdir=$(pkg-config --variable=libdir mirrowin)
models=$(pkg-config --variable=modelsdir mirrowin)
frames=$(pkg-config --variable=framesdir mirrowin)

mkdir "$tmp/gen"
protoc-c --c_out="$tmp/gen" --proto_path="$protodir" "$protodir/face_output.proto" ||
  fail "protoc-c"
# shellcheck disable=SC2046
cc -o "$tmp/find_face" "$source/examples/find_face.c" "$tmp/gen/face_output.pb-c.c" \
  -I"$tmp/gen" $(pkg-config --cflags --libs mirrowin libprotobuf-c) -lpthread \
  >"$tmp/out" 2>&1 || fail "the example does not build"
LD_LIBRARY_PATH=$libdir "$tmp/find_face" "$models" "$frames/synthetic_face_1.pgm" \
  >"$tmp/out" 2>&1 || fail "the example found no face"
grep -q "^face at 0 us: box ([0-9]*, [0-9]*, 6[0-9], 6[0-9]) in 640x480" "$tmp/out" ||
  fail "no face line"
cat "$tmp/out"

# The installed runner, with no option: its library and models by its place.
"$prefix/bin/host_runner" --fps 5 "$frames/synthetic_face_1.pgm" \
  "$frames/synthetic_face_2.pgm" >"$tmp/out" 2>&1 || fail "the installed runner"
grep -q "^  faces reported:   2$" "$tmp/out" || fail "the installed runner found no faces"

# The CMake package config.
cmake -S "$source/examples" -B "$tmp/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  >"$tmp/out" 2>&1 || fail "find_package(mirrowin)"
cmake --build "$tmp/cmake" >"$tmp/out" 2>&1 || fail "the example does not build with CMake"
LD_LIBRARY_PATH=$libdir ctest --test-dir "$tmp/cmake" --output-on-failure >"$tmp/out" 2>&1 ||
  fail "the example built with CMake found no face"
echo "ok"
