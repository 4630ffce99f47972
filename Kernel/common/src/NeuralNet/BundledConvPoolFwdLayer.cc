/*
 * Runs the float convolution and the channel maxima one output window at a time: the input patch
 * of each pool position is copied out, multiplied with the weight images and folded into running
 * maxima, which are written once the window is done. One geometry check serves assignment, reading
 * and the forward pass, and comes before the layer's fields or the output values change. Reading
 * fills a separate layer and ends in the checked assignment. The 8-bit twin takes over the same
 * fields with converted weights and is initialised last.
 */
#include "Kernel/common/src/NeuralNet/BundledConvPoolFwdLayer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/BundledConvPoolInt8Layer.h"
#include "Kernel/common/src/NeuralNet/ConvGeometry.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

// An empty string means that the fields fit together; otherwise the text goes into the caller's
// error message.
std::string vin_BundledConvPoolFwdLayer::fault() const {
  return vin_convPoolFault(fBundleE, rBundleE, kernelSizeE, convStepE, poolSizeE, poolStepsE,
                           weightImageArrE);
}

vin_BundledConvPoolFwdLayer& vin_BundledConvPoolFwdLayer::operator=(
    const vin_BundledConvPoolFwdLayer& layerA) {
  if (&layerA == this) return *this;
  const std::string text = layerA.fault();
  // The source is checked before the first field is copied, so a refused assignment leaves the
  // target as it was.
  if (!text.empty()) {
    throw ert_Error(
        "vin_BundledConvPoolFwdLayer& vin_BundledConvPoolFwdLayer::operator=( const "
        "vin_BundledConvPoolFwdLayer& layerA ):\n%s",
        text.c_str());
  }
  vin_copyConvPoolFields(*this, layerA);
  return *this;
}

void vin_BundledConvPoolFwdLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                         const vin_Image& inA, vin_Image& outA) const {
  static const char kSignature[] =
      "void vin_BundledConvPoolFwdLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
      "rOffA, const vin_Image& fImgA, vin_Image& rImgA ) const";
  const int32 nr = rBundleE, nw = poolStepsE.wE, nh = poolStepsE.hE;
  const int32 pw = poolSizeE.wE, ph = poolSizeE.hE;
  // A layer without channels or output positions has nothing to compute and returns before the
  // geometry check, so its other fields are not looked at.
  if (nr <= 0 || nw <= 0 || nh <= 0) return;
  // Checked up front: nothing is written for a layer that does not fit.
  const std::string text = fault();
  if (!text.empty()) throw ert_Error("%s:\n%s", kSignature, text.c_str());
  if (pw > 0 && ph > 0) {
    inA.checkContains(kSignature, fOffA,
                      vin_convPoolReadWindow(fBundleE, kernelSizeE, convStepE, poolSizeE,
                                             poolStepsE));
  }
  // The product is taken in 64 bits and capped: 70000 steps of 40000 channels make 2800000000,
  // which would wrap to a negative int32 and so misstate the width to be checked.
  const int64 outW = int64(nw) * nr;
  outA.checkContains(
      kSignature, rOffA,
      vin_ImageSize(outW > 0x7fffffff ? 0x7fffffff : static_cast<int32>(outW), nh));
  const vin_ImageSize node = nodeSize();
  vin_Image patch(node);
  // One running maximum per output channel, reused by all windows and therefore reset at the start
  // of each.
  std::vector<float> maxima(nr);
  for (int32 j = 0; j < nh; ++j) {
    for (int32 i = 0; i < nw; ++i) {
      std::fill(maxima.begin(), maxima.end(), vin_Image::lowest());
      // An empty pool reads nothing (and its positions need not exist).
      for (int32 b = 0; pw > 0 && b < ph; ++b) {
        // With conv step (4, 2) and a 2 x 2 pool, window (1, 1) starts at x = 1 * 2 * 4 = 8 and y
        // = 1 * 2 * 2 = 4 from the offset. Its second node is 4 values to the right, its second
        // row just 1 row down, because b is not multiplied by the conv step.
        const int32 x0 = fOffA.xE + i * pw * convStepE.xE;
        const int32 y = fOffA.yE + j * ph * convStepE.yE + b;
        for (int32 a = 0; a < pw; ++a) {
          const int32 x = x0 + a * convStepE.xE;
          // The node patch, row by row (its region was checked above).
          for (int32 row = 0; row < node.hE; ++row) {
            const float* from = inA.arr(vin_Offset(x, y + row), node);
            std::copy(from, from + node.wE, patch.arrPtrE + int64(row) * node.wE);
          }
          for (int32 r = 0; r < nr; ++r) {
            // The patch has the size of a weight image, which the geometry check has ensured, so
            // the product pairs the values one to one.
            const float v = patch * weightImageArrE[r];
            // The negated test also lets equal and unordered values in. A NaN is stored, and the
            // next value then replaces it, since no comparison with NaN holds: 3, NaN, 1 ends as
            // 1.
            if (!(maxima[r] > v)) maxima[r] = v;
          }
        }
      }
      float* to = outA.arr(vin_Offset(rOffA.xE + i * nr, rOffA.yE + j), rAreaE);
      std::copy(maxima.begin(), maxima.end(), to);
    }
  }
}

ebs_ObjectRef vin_BundledConvPoolFwdLayer::convertToInt8() const {
  return vin_makeTwin<vin_BundledConvPoolInt8Layer>(
      vin_BUNDLED_CONV_POOL_INT8_LAYER_ID, [this](vin_BundledConvPoolInt8Layer& twinA) {
        // The float forward map does not use this exponent; it is carried along for the twin,
        // which scales its output by it.
        twinA.rExpE = rExpE;
        twinA.fBundleE = fBundleE;
        twinA.rBundleE = rBundleE;
        twinA.kernelSizeE = kernelSizeE;
        twinA.fAreaE = fArea();
        twinA.convStepE = convStepE;
        twinA.poolSizeE = poolSizeE;
        twinA.poolStepsE = poolStepsE;
        twinA.rAreaE = rArea();
        weightImageArrE.convertTo(twinA.weightImageArrE);
        // Prepared, so the twin runs in its fastest computation as returned.
        twinA.init();
      });
}

esm_OutStream& vin_BundledConvPoolFwdLayer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  // The labels without padding and equals sign are the keys that readData looks up, so the two
  // lists have to change together.
  esm_writeAligned(outA, "f bundle =         ", fBundleE);
  esm_writeAligned(outA, "r bundle =         ", rBundleE);
  esm_writeAligned(outA, "kernel size =      ", kernelSizeE);
  esm_writeAligned(outA, "f area =           ", fAreaE);
  esm_writeAligned(outA, "conv step =        ", convStepE);
  esm_writeAligned(outA, "pool size =        ", poolSizeE);
  esm_writeAligned(outA, "pool steps =       ", poolStepsE);
  esm_writeAligned(outA, "r area =           ", rAreaE);
  esm_writeAligned(outA, "weight image arr = ", weightImageArrE);
  esm_writeAligned(outA, "r exp =            ", rExpE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_BundledConvPoolFwdLayer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // Read aside: the layer keeps its fields when the read fails.
  vin_BundledConvPoolFwdLayer read(*this);
  esm_readKeyedBlock(inA, {esm_key("f bundle", read.fBundleE), esm_key("r bundle", read.rBundleE),
                           esm_key("kernel size", read.kernelSizeE),
                           esm_key("f area", read.fAreaE), esm_key("conv step", read.convStepE),
                           esm_key("pool size", read.poolSizeE),
                           esm_key("pool steps", read.poolStepsE),
                           esm_key("r area", read.rAreaE),
                           esm_key("weight image arr", read.weightImageArrE),
                           esm_key("r exp", read.rExpE)});
  vin_checkArea(inA, read.fAreaE, "f area");
  vin_checkArea(inA, read.rAreaE, "r area");
  // Checked here so that a bad layer is reported as a parse error of the stream; the assignment
  // that follows would raise it as a plain assignment error.
  const std::string text = read.fault();
  if (!text.empty()) inA.parseError("%s", text.c_str());
  *this = read;
  return inA;
}
