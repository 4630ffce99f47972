/*
 * Computes a fully connected map in float and builds the 8-bit twin of the layer from the same
 * weights. One fit test guards assignment, reading and the forward map, which repeats it because
 * the public members can be changed in between. The output exponent plays no part in the float
 * result; it is stored for the twin, which requantises to it.
 */
#include "Kernel/common/src/NeuralNet/FullLayer.h"

#include <cstdio>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/FullInt8Layer.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

// Why the weights do not fit the areas; empty when they do. Each weight
// image has the f area size, so that it reads exactly the input window.
std::string fullWeightFault(const vin_ImageSize& fAreaA, const vin_ImageSize& rAreaA,
                            const vin_ImageArr& weightsA) {
  char text[160];
  // Tested before the product is formed: two negative sides would give a positive count, (-2,-3)
  // asking for 6 images.
  if (rAreaA.wE < 0 || rAreaA.hE < 0) return "negative r area";
  const int64 needed = int64(rAreaA.wE) * rAreaA.hE;
  if (weightsA.sizeE < needed) {
    std::snprintf(text, sizeof(text), "%i weight images for r area (%i,%i)", weightsA.sizeE,
                  rAreaA.wE, rAreaA.hE);
    return text;
  }
  for (int32 i = 0; i < needed; ++i) {
    // Width and height are compared one by one, because a (2,6) image has as many values as a
    // (3,4) window but would read other pixels.
    if (weightsA[i].widthE != fAreaA.wE || weightsA[i].heightE != fAreaA.hE) {
      std::snprintf(text, sizeof(text), "weight image %i is (%i,%i), f area (%i,%i)", i,
                    weightsA[i].widthE, weightsA[i].heightE, fAreaA.wE, fAreaA.hE);
      return text;
    }
  }
  return std::string();
}

}  // namespace

vin_FullLayer& vin_FullLayer::operator=(const vin_FullLayer& layerA) {
  if (&layerA == this) return *this;
  // A source that does not fit throws before any member is changed. The gradient images are not
  // part of the test and are copied as they are.
  const std::string fault = fullWeightFault(layerA.fAreaE, layerA.rAreaE, layerA.weightImageArrE);
  if (!fault.empty()) {
    throw ert_Error(
        "vin_FullLayer& vin_FullLayer::operator=( const vin_FullLayer& layerA ):\n%s",
        fault.c_str());
  }
  fAreaE = layerA.fAreaE;
  rAreaE = layerA.rAreaE;
  weightImageArrE = layerA.weightImageArrE;
  gradImageArrE = layerA.gradImageArrE;
  rExpE = layerA.rExpE;
  return *this;
}

void vin_FullLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                           const vin_Image& inA, vin_Image& outA) const {
  static const char kSignature[] =
      "void vin_FullLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, const "
      "vin_Image& fImgA, vin_Image& rImgA ) const";
  // An empty result area is a valid layer with nothing to compute, so neither the weights nor the
  // windows are tested for it.
  if (rAreaE.wE <= 0 || rAreaE.hE <= 0) return;
  // Checked up front: nothing is written for a layer that does not fit.
  const std::string fault = fullWeightFault(fAreaE, rAreaE, weightImageArrE);
  if (!fault.empty()) throw ert_Error("%s:\n%s", kSignature, fault.c_str());
  inA.checkContains(kSignature, fOffA, fAreaE);
  outA.checkContains(kSignature, rOffA, rAreaE);
  // Runs on across the rows, so k equals v * r width + u at each result: with an r area of (3,2),
  // result (1,1) takes image 4. The loops must keep u innermost for this to hold.
  int32 k = 0;
  for (int32 v = 0; v < rAreaE.hE; ++v) {
    float* to = outA.arr(vin_Offset(rOffA.xE, rOffA.yE + v), rAreaE);
    // The f area is not passed on; the weight image's own size sets the window that is read, which
    // the fit test above has made equal to the f area.
    for (int32 u = 0; u < rAreaE.wE; ++u) to[u] = inA.dotPrd(fOffA, weightImageArrE[k++]);
  }
}

ebs_ObjectRef vin_FullLayer::convertToInt8() const {
  return vin_makeTwin<vin_FullInt8Layer>(vin_FULL_INT8_LAYER_ID,
                                         [this](vin_FullInt8Layer& twinA) {
                                           // The exponent is handed over unchanged, so r exp -6
                                           // here means output steps of 2^-6 in the twin. The
                                           // gradient images have no counterpart there and are
                                           // left behind.
                                           twinA.rExpE = rExpE;
                                           twinA.fAreaE = fArea();
                                           twinA.rAreaE = rArea();
                                           weightImageArrE.convertTo(twinA.weightImageArrE);
                                         });
}

esm_OutStream& vin_FullLayer::writeData(esm_OutStream& outA) const {
  // The version number and the labels have to stay in step with readData(), which looks the fields
  // up by the label text without padding and equals sign.
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "f area =           ", fAreaE);
  esm_writeAligned(outA, "r area =           ", rAreaE);
  esm_writeAligned(outA, "weight image arr = ", weightImageArrE);
  esm_writeAligned(outA, "grad image arr =   ", gradImageArrE);
  esm_writeAligned(outA, "r exp =            ", rExpE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_FullLayer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Working copies start from the current values and replace the members only at the end, after
  // both areas and the weights have been tested.
  vin_ImageSize fArea = fAreaE, rArea = rAreaE;
  vin_ImageArr weights = weightImageArrE, grads = gradImageArrE;
  int32 rExp = rExpE;
  esm_readKeyedBlock(inA, {esm_key("f area", fArea), esm_key("r area", rArea),
                           esm_key("weight image arr", weights),
                           esm_key("grad image arr", grads), esm_key("r exp", rExp)});
  vin_checkArea(inA, fArea, "f area");
  vin_checkArea(inA, rArea, "r area");
  const std::string fault = fullWeightFault(fArea, rArea, weights);
  if (!fault.empty()) inA.parseError("%s", fault.c_str());
  fAreaE = fArea;
  rAreaE = rArea;
  weightImageArrE = weights;
  gradImageArrE = grads;
  rExpE = rExp;
  return inA;
}
