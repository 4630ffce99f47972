#ifndef KERNEL_COMMON_SRC_NEURALNET_TESTNETS_H_
#define KERNEL_COMMON_SRC_NEURALNET_TESTNETS_H_

// Hand-built networks and inputs for the tests of the network features,
// tracer and detector (no trained model ships).
#include <vector>

#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/NeuralNet/FullLayer.h"
#include "Kernel/common/src/NeuralNet/RlinActLayer.h"

namespace vin_testing {

// A full layer whose result value k is the dot product of the input window
// with weightsA[k] (fArea values each, row by row).
inline vin_FullLayer fullLayer(vin_ImageSize fAreaA, vin_ImageSize rAreaA,
                               const std::vector<std::vector<float>>& weightsA) {
  vin_init();
  vin_FullLayer layer;
  layer.fAreaE = fAreaA;
  layer.rAreaE = rAreaA;
  layer.weightImageArrE.size(static_cast<int32>(weightsA.size()), false);
  for (size_t k = 0; k < weightsA.size(); ++k) {
    vin_Image& w = layer.weightImageArrE[static_cast<int32>(k)];
    w.size(fAreaA.wE, fAreaA.hE);
    for (int32 i = 0; i < w.sizeE; ++i) w.arrPtrE[i] = weightsA[k][i];
  }
  return layer;
}

// The identity on non-negative values: its result is its input window.
inline vin_RlinActLayer identityLayer(vin_ImageSize areaA) {
  vin_init();
  vin_RlinActLayer layer;
  layer.rAreaE = areaA;
  return layer;
}

// A patch over pixelsA (rows strideA apart).
inline vlf_Patch patchOf(const std::vector<uint8>& pixelsA, int32 wA, int32 hA, int32 strideA) {
  vlf_Patch patch(wA, hA, strideA, static_cast<int32>(pixelsA.size()) / strideA, strideA + 1);
  patch.pixelsE = pixelsA.data();
  return patch;
}

inline eim_ByteImage byteImage(int32 wA, int32 hA, uint8 (*valueA)(int32, int32)) {
  eim_ByteImage image;
  image.size(wA, hA);
  for (int32 y = 0; y < hA; ++y) {
    for (int32 x = 0; x < wA; ++x) image.arrPtrE[y * wA + x] = valueA(x, y);
  }
  return image;
}

}  // namespace vin_testing

#endif  // KERNEL_COMMON_SRC_NEURALNET_TESTNETS_H_
