// The carrier image benchmark's frames as plain bytes, shared with the
// OpenCV peer.

#ifndef FACE_SDK_INTERNAL_DATA_CARRIER_BENCHMARK_H_
#define FACE_SDK_INTERNAL_DATA_CARRIER_BENCHMARK_H_

#include <cstdint>
#include <vector>

namespace carrier_benchmark {

const int kWidth = 640, kHeight = 480;
// A 640 x 480 camera-like RGB frame (R, G, B per pixel).
std::vector<uint8_t> RgbFrame();
// A 640 x 480 NV21 frame: the luminance plane, then the interleaved v, u
// samples of every 2 x 2 block.
std::vector<uint8_t> Nv21Frame();

}  // namespace carrier_benchmark

#endif  // FACE_SDK_INTERNAL_DATA_CARRIER_BENCHMARK_H_
