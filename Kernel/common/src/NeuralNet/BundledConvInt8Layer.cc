/*
 * Runs an 8-bit convolution over channel bundles and keeps the data derived from its fields in
 * step with them. Assignment and reading fill the stored fields, then init() checks them, computes
 * node size, byte step and node area, and has weightsE choose a mode and pack the weights. fwdMap
 * checks both windows, then takes the general path for mode 0 and the packed path otherwise. Both
 * paths copy one patch per output position and write one byte per channel. After direct changes to
 * bundles, kernel, step or weights, init() must run before the next fwdMap.
 */
#include "Kernel/common/src/NeuralNet/BundledConvInt8Layer.h"

#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/ConvGeometry.h"

namespace {

const char kFwdSignature[] =
    "void vin_BundledConvInt8Layer::fwdMap( const vin_Offset& fOffA, const "
    "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, "
    "ebs_ObjectStack& stackA ) const";

}  // namespace

void vin_BundledConvInt8Layer::rawInit() {
  rExpE = -6;
  fBundleE = rBundleE = 0;
  kernelSpacingE = ets_Int2DVec(1, 1);
  stepE = ets_Int2DVec(1, 1);
  weightsE = vin_Int8ConvWeights();
}

vin_BundledConvInt8Layer& vin_BundledConvInt8Layer::operator=(
    const vin_BundledConvInt8Layer& layerA) {
  if (&layerA == this) return *this;
  // Testing the source before copying leaves this layer unchanged on refusal. init() then chooses
  // the mode anew, so a mode forced on the source is not carried over.
  const std::string fault = vin_convFault(layerA);
  if (!fault.empty()) {
    throw ert_Error(
        "vin_BundledConvInt8Layer& vin_BundledConvInt8Layer::operator=( const "
        "vin_BundledConvInt8Layer& layerA ):\n%s",
        fault.c_str());
  }
  vin_copyConvFields(*this, layerA);
  init();
  return *this;
}

vin_ImageSize vin_BundledConvInt8Layer::nodeSize() const {
  return vin_ImageSize(fBundleE * kernelSizeE.wE, kernelSizeE.hE);
}

ets_Int2DVec vin_BundledConvInt8Layer::convStep() const {
  // x counts bytes and y rows: f bundle 4 and step (2, 1) give (8, 1).
  return ets_Int2DVec(fBundleE * stepE.xE, stepE.yE);
}

void vin_BundledConvInt8Layer::init() {
  const std::string fault = vin_convFault(*this);
  if (!fault.empty()) {
    throw ert_Error("void vin_BundledConvInt8Layer::init():\n%s", fault.c_str());
  }
  // f bundle 4 and kernel (3, 2) give node size (12, 2) and area 24, which prepare() needs to pick
  // a mode.
  nodeSizeE = nodeSize();
  convStepE = convStep();
  nodeAreaE = nodeSizeE.wE * nodeSizeE.hE;
  weightsE.prepare(weightImageArrE, rBundleE, nodeAreaE,
                   kernelSpacingE.xE == 1 && kernelSpacingE.yE == 1);
}

void vin_BundledConvInt8Layer::forceMode(int32 modeA) {
  if (!weightsE.allows(modeA)) {
    throw ert_Error("void vin_BundledConvInt8Layer::forceMode( int32 modeA ):\nmode %i "
                    "does not fit the layer",
                    modeA);
  }
  weightsE.use(weightImageArrE, modeA);
}

void vin_BundledConvInt8Layer::checkWindows(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                            const vin_Int8Image& inA,
                                            const vin_Int8Image& outA) const {
  // With no output positions the loops write no bytes, so no region is demanded of either image.
  if (rSizeE.wE == 0 || rSizeE.hE == 0) return;
  inA.checkContains(kFwdSignature, fOffA,
                    vin_convReadWindow(fBundleE, kernelSizeE, kernelSpacingE, stepE, rSizeE));
  outA.checkContains(kFwdSignature, rOffA, vin_convWriteWindow(rBundleE, rSizeE));
}

void vin_BundledConvInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                      const vin_Int8Image& inA, vin_Int8Image& outA,
                                      ebs_ObjectStack& stackA) const {
  checkWindows(fOffA, rOffA, inA, outA);
  if (weightsE.mode() == 0) {
    fwdMapGeneral(fOffA, rOffA, inA, outA, stackA);
  } else {
    fwdMapPacked(fOffA, rOffA, inA, outA, stackA);
  }
}

void vin_BundledConvInt8Layer::fwdMapGeneral(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                             const vin_Int8Image& inA, vin_Int8Image& outA,
                                             ebs_ObjectStack& stackA) const {
  vin_StackScratch<vin_Int8Image> scratch(stackA, vin_INT8_IMAGE_ID);
  vin_Int8Image& patch = scratch.get();
  patch.size(nodeSizeE);
  outA.expE = rExpE;
  // patch * w carries exponent in + w, so the shift to r exp is r - in - w. With r = -4, in = -7
  // and w = -9 it is 12, and a sum of 8192 becomes 2. int64 holds the difference even for w =
  // -2^31.
  const int64 d = int64(rExpE) - inA.expE;
  const bool dense = kernelSpacingE.xE == 1 && kernelSpacingE.yE == 1;
  for (int32 y = 0; y < rSizeE.hE; ++y) {
    for (int32 x = 0; x < rSizeE.wE; ++x) {
      const vin_Offset at(fOffA.xE + x * convStepE.xE, fOffA.yE + y * convStepE.yE);
      if (dense) {
        inA.getSubImage(at, nodeSizeE, patch);
      } else {
        inA.getSubImage(at, kernelSpacingE, kernelSizeE, fBundleE, patch);
      }
      signed char* to = outA.arr(vin_Offset(rOffA.xE + x * rBundleE, rOffA.yE + y), rAreaE);
      for (int32 k = 0; k < rBundleE; ++k) {
        const vin_Int8Image& w = weightImageArrE[k];
        to[k] = vin_requantize(patch * w, d - w.expE);
      }
    }
  }
}

void vin_BundledConvInt8Layer::fwdMapPacked(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                            const vin_Int8Image& inA, vin_Int8Image& outA,
                                            ebs_ObjectStack& stackA) const {
  vin_StackScratch<ebs_ShortArr> scratch(stackA, ebs_SHORT_ARR_ID);
  ebs_ShortArr& patchArr = scratch.get();
  patchArr.size(nodeAreaE, false);
  int16* patch = patchArr.arrPtrE;
  outA.expE = rExpE;
  // One shift for all channels: the packed weights carry 2^(e_k - min).
  const int64 s = int64(rExpE) - inA.expE - weightsE.minExp();
  for (int32 y = 0; y < rSizeE.hE; ++y) {
    for (int32 x = 0; x < rSizeE.wE; ++x) {
      inA.getSubImage(vin_Offset(fOffA.xE + x * convStepE.xE, fOffA.yE + y * convStepE.yE),
                      nodeSizeE, patch);
      signed char* to = outA.arr(vin_Offset(rOffA.xE + x * rBundleE, rOffA.yE + y), rAreaE);
      if (weightsE.mode() == 1) {
        // With channel exponents -9 and -7, a weight 5 of the second channel is packed as 20, so
        // s, taken from -9, fits both.
        for (int32 k = 0; k < rBundleE; ++k) to[k] = vin_requantize(weightsE.sum(patch, k), s);
        continue;
      }
      // Mode 2 is allowed only for an r bundle that is a multiple of 4, so k + c stays below
      // rBundleE.
      for (int32 k = 0; k < rBundleE; k += 4) {
        int32 sums[4];
        weightsE.sum4(patch, k, sums);
        for (int32 c = 0; c < 4; ++c) to[k + c] = vin_requantize(sums[c], s);
      }
    }
  }
}

// The 8-bit layer stores "r exp" first, the float layer last.
esm_OutStream& vin_BundledConvInt8Layer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  vin_writeConvFields(outA, *this, true);
  return outA;
}

esm_InStream& vin_BundledConvInt8Layer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vin_readConvFields(inA, *this, true);
  // The fields are new, but the packed weights still belong to the old ones until init() rebuilds
  // them.
  init();
  return inA;
}
