#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, when any is missing.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ pkg-config
  libprotobuf-dev protobuf-compiler
  libabsl-dev libgoogle-glog-dev libgflags-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libflatbuffers-dev flatbuffers-compiler
  libeigen3-dev libhalide14-0-dev libicu-dev
  libxnnpack-dev libpthreadpool-dev libfarmhash-dev
  libssl-dev android-libboringssl-dev tzdata libgmp-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri xvfb
  libpng-dev libjpeg-dev
  libprotobuf-c-dev protobuf-c-compiler
  python3
  libopencv-imgproc-dev libopencv-imgcodecs-dev libopencv-video-dev
  libtiff-dev netpbm python3-pil
  libgstreamer1.0-dev
  libsvm-dev libqhull-dev python3-scipy liblapack-dev
  locales
)
# Callers may ask for more (scripts/fuzz.sh: clang and its sanitizer runtime).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo -n); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
