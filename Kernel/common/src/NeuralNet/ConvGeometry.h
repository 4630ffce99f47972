#ifndef KERNEL_COMMON_SRC_NEURALNET_CONVGEOMETRY_H_
#define KERNEL_COMMON_SRC_NEURALNET_CONVGEOMETRY_H_

#include <algorithm>
#include <cstdio>
#include <string>

#include "Kernel/common/src/NeuralNet/ImageSize.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

// What the float and 8-bit convolutions share about their shape: channel
// bundles of fBundle values, a kernel of kernel taps spacing apart, nodes
// step apart (x in pixels, y in rows), rSize nodes.

// What keeps the fields from working together (empty when nothing): a
// negative count, size, spacing or step, a node beyond int32, fewer weight
// images than r bundle, or a weight image not of node size.
template <class ArrT>
std::string vin_convFault(int32 fBundleA, int32 rBundleA, const vin_ImageSize& kernelA,
                          const ets_Int2DVec& spacingA, const ets_Int2DVec& stepA,
                          const vin_ImageSize& rSizeA, const ArrT& weightsA) {
  char text[200];
  if (fBundleA < 0 || rBundleA < 0 || kernelA.wE < 0 || kernelA.hE < 0 ||
      spacingA.xE < 0 || spacingA.yE < 0 || stepA.xE < 0 || stepA.yE < 0 ||
      rSizeA.wE < 0 || rSizeA.hE < 0) {
    return "negative bundle, kernel size, spacing, step or r size";
  }
  const int64 nodeW = int64(fBundleA) * kernelA.wE;
  if (nodeW * kernelA.hE > 0x7fffffff || int64(fBundleA) * stepA.xE > 0x7fffffff) {
    return "node size beyond int32";
  }
  if (weightsA.sizeE < rBundleA) {
    std::snprintf(text, sizeof(text), "%i weight images for r bundle %i", weightsA.sizeE,
                  rBundleA);
    return text;
  }
  for (int32 k = 0; k < rBundleA; ++k) {
    if (weightsA[k].widthE != nodeW || weightsA[k].heightE != kernelA.hE) {
      std::snprintf(text, sizeof(text), "weight image %i is (%i,%i), node size (%lli,%i)", k,
                    weightsA[k].widthE, weightsA[k].heightE, static_cast<long long>(nodeW),
                    kernelA.hE);
      return text;
    }
  }
  return std::string();
}

// The same check on a layer's own fields.
template <class LayerT>
std::string vin_convFault(const LayerT& layerA) {
  return vin_convFault(layerA.fBundleE, layerA.rBundleE, layerA.kernelSizeE,
                       layerA.kernelSpacingE, layerA.stepE, layerA.rSizeE,
                       layerA.weightImageArrE);
}

// The ten fields the float and 8-bit convolution layers both hold; the
// layers differ only in the weight image type and in where "r exp" stands
// in the stored form (last in the float layer, first in the 8-bit one).
template <class LayerT>
void vin_copyConvFields(LayerT& toA, const LayerT& fromA) {
  toA.rExpE = fromA.rExpE;
  toA.fBundleE = fromA.fBundleE;
  toA.rBundleE = fromA.rBundleE;
  toA.kernelSizeE = fromA.kernelSizeE;
  toA.kernelSpacingE = fromA.kernelSpacingE;
  toA.fAreaE = fromA.fAreaE;
  toA.stepE = fromA.stepE;
  toA.rSizeE = fromA.rSizeE;
  toA.rAreaE = fromA.rAreaE;
  toA.weightImageArrE = fromA.weightImageArrE;
}

// The fields the float and 8-bit convolution-pooling layers both hold.
template <class LayerT>
void vin_copyConvPoolFields(LayerT& toA, const LayerT& fromA) {
  toA.rExpE = fromA.rExpE;
  toA.fBundleE = fromA.fBundleE;
  toA.rBundleE = fromA.rBundleE;
  toA.kernelSizeE = fromA.kernelSizeE;
  toA.fAreaE = fromA.fAreaE;
  toA.convStepE = fromA.convStepE;
  toA.poolSizeE = fromA.poolSizeE;
  toA.poolStepsE = fromA.poolStepsE;
  toA.rAreaE = fromA.rAreaE;
  toA.weightImageArrE = fromA.weightImageArrE;
}

template <class LayerT>
void vin_writeConvFields(esm_OutStream& outA, const LayerT& layerA, bool rExpFirstA) {
  esm_beginKeyedBlock(outA);
  if (rExpFirstA) esm_writeAligned(outA, "r exp =            ", layerA.rExpE);
  esm_writeAligned(outA, "f bundle =         ", layerA.fBundleE);
  esm_writeAligned(outA, "r bundle =         ", layerA.rBundleE);
  esm_writeAligned(outA, "kernel size =      ", layerA.kernelSizeE);
  esm_writeAligned(outA, "kernel spacing =   ", layerA.kernelSpacingE);
  esm_writeAligned(outA, "f area =           ", layerA.fAreaE);
  esm_writeAligned(outA, "step =             ", layerA.stepE);
  esm_writeAligned(outA, "r size =           ", layerA.rSizeE);
  esm_writeAligned(outA, "r area =           ", layerA.rAreaE);
  esm_writeAligned(outA, "weight image arr = ", layerA.weightImageArrE);
  if (!rExpFirstA) esm_writeAligned(outA, "r exp =            ", layerA.rExpE);
  esm_endKeyedBlock(outA);
}

// Reads into copies, so a block that fails to read or to fit together
// leaves the layer as it was.
template <class LayerT>
void vin_readConvFields(esm_InStream& inA, LayerT& layerA, bool rExpFirstA) {
  LayerT staged;
  vin_copyConvFields(staged, layerA);
  const esm_Key rExpKey = esm_key("r exp", staged.rExpE);
  const esm_Key fBundleKey = esm_key("f bundle", staged.fBundleE);
  const esm_Key rBundleKey = esm_key("r bundle", staged.rBundleE);
  const esm_Key kernelSizeKey = esm_key("kernel size", staged.kernelSizeE);
  const esm_Key spacingKey = esm_key("kernel spacing", staged.kernelSpacingE);
  const esm_Key fAreaKey = esm_key("f area", staged.fAreaE);
  const esm_Key stepKey = esm_key("step", staged.stepE);
  const esm_Key rSizeKey = esm_key("r size", staged.rSizeE);
  const esm_Key rAreaKey = esm_key("r area", staged.rAreaE);
  const esm_Key weightsKey = esm_key("weight image arr", staged.weightImageArrE);
  if (rExpFirstA) {
    esm_readKeyedBlock(inA, {rExpKey, fBundleKey, rBundleKey, kernelSizeKey, spacingKey, fAreaKey,
                             stepKey, rSizeKey, rAreaKey, weightsKey});
  } else {
    esm_readKeyedBlock(inA, {fBundleKey, rBundleKey, kernelSizeKey, spacingKey, fAreaKey,
                             stepKey, rSizeKey, rAreaKey, weightsKey, rExpKey});
  }
  vin_checkArea(inA, staged.fAreaE, "f area");
  vin_checkArea(inA, staged.rAreaE, "r area");
  const std::string fault = vin_convFault(staged);
  if (!fault.empty()) inA.parseError("%s", fault.c_str());
  vin_copyConvFields(layerA, staged);
}

// The output window: r bundle values for each of the r size nodes (widths
// beyond int32 clamped, so they never fit).
inline vin_ImageSize vin_convWriteWindow(int32 rBundleA, const vin_ImageSize& rSizeA) {
  const int64 w = int64(rSizeA.wE) * rBundleA;
  return vin_ImageSize(w > 0x7fffffff ? 0x7fffffff : static_cast<int32>(w), rSizeA.hE);
}

// The input region all nodes read together (widths beyond int32 clamped,
// so they never fit); (0, 0) when there are no nodes.
inline vin_ImageSize vin_convReadWindow(int32 fBundleA, const vin_ImageSize& kernelA,
                                        const ets_Int2DVec& spacingA,
                                        const ets_Int2DVec& stepA,
                                        const vin_ImageSize& rSizeA) {
  if (rSizeA.wE <= 0 || rSizeA.hE <= 0) return vin_ImageSize();
  const int64 w = (int64(rSizeA.wE - 1) * stepA.xE + int64(kernelA.wE - 1) * spacingA.xE + 1) *
                  fBundleA;
  const int64 h = int64(rSizeA.hE - 1) * stepA.yE + int64(kernelA.hE - 1) * spacingA.yE + 1;
  return vin_ImageSize(w > 0x7fffffff ? 0x7fffffff : static_cast<int32>(w),
                       h > 0x7fffffff ? 0x7fffffff : static_cast<int32>(h));
}

// The convolution-pooling layers: pool steps windows of pool size nodes;
// nodes conv step apart across (x in values, not scaled by the bundle),
// window rows on adjacent input rows, windows conv step.y pool size.h rows
// apart; dense taps. What keeps the fields from working together (empty
// when nothing).
template <class ArrT>
std::string vin_convPoolFault(int32 fBundleA, int32 rBundleA, const vin_ImageSize& kernelA,
                              const ets_Int2DVec& convStepA, const vin_ImageSize& poolSizeA,
                              const vin_ImageSize& poolStepsA, const ArrT& weightsA) {
  if (poolSizeA.wE < 0 || poolSizeA.hE < 0) return "negative pool size";
  return vin_convFault(fBundleA, rBundleA, kernelA, ets_Int2DVec(1, 1), convStepA, poolStepsA,
                       weightsA);
}

// The input region all nodes of all pool windows read (widths beyond int32
// clamped, so they never fit); (0, 0) when no node is read.
inline vin_ImageSize vin_convPoolReadWindow(int32 fBundleA, const vin_ImageSize& kernelA,
                                            const ets_Int2DVec& convStepA,
                                            const vin_ImageSize& poolSizeA,
                                            const vin_ImageSize& poolStepsA) {
  if (poolStepsA.wE <= 0 || poolStepsA.hE <= 0 || poolSizeA.wE <= 0 || poolSizeA.hE <= 0) {
    return vin_ImageSize();
  }
  // Products of three stored fields can pass int64: each one is held at
  // 2^31, beyond every image, so that none wraps into a window that fits.
  const auto capped = [](int64 aA, int64 bA) {
    const int64 cap = int64(1) << 31;
    const int64 p = std::min(aA, cap) * std::min(bA, cap);
    return p > cap ? cap : p;
  };
  const int64 lastX = capped(capped(poolStepsA.wE, poolSizeA.wE) - 1, convStepA.xE);
  const int64 lastY =
      capped(capped(poolStepsA.hE - 1, poolSizeA.hE), convStepA.yE) + poolSizeA.hE - 1;
  const int64 w = lastX + capped(fBundleA, kernelA.wE);
  const int64 h = lastY + kernelA.hE;
  return vin_ImageSize(w > 0x7fffffff ? 0x7fffffff : w < 0 ? 0 : static_cast<int32>(w),
                       h > 0x7fffffff ? 0x7fffffff : h < 0 ? 0 : static_cast<int32>(h));
}

#endif  // KERNEL_COMMON_SRC_NEURALNET_CONVGEOMETRY_H_
