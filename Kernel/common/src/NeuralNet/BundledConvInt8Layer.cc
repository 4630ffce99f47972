#include "Kernel/common/src/NeuralNet/BundledConvInt8Layer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/ConvGeometry.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const char kFwdSignature[] =
    "void vin_BundledConvInt8Layer::fwdMap( const vin_Offset& fOffA, const "
    "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, "
    "ebs_ObjectStack& stackA ) const";


int32 clampedInt32(int64 vA) { return vA > 0x7fffffff ? 0x7fffffff : static_cast<int32>(vA); }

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
  const std::string fault =
      vin_convFault(layerA.fBundleE, layerA.rBundleE, layerA.kernelSizeE, layerA.kernelSpacingE,
                 layerA.stepE, layerA.rSizeE, layerA.weightImageArrE);
  if (!fault.empty()) {
    throw ert_Error(
        "vin_BundledConvInt8Layer& vin_BundledConvInt8Layer::operator=( const "
        "vin_BundledConvInt8Layer& layerA ):\n%s",
        fault.c_str());
  }
  rExpE = layerA.rExpE;
  fBundleE = layerA.fBundleE;
  rBundleE = layerA.rBundleE;
  kernelSizeE = layerA.kernelSizeE;
  kernelSpacingE = layerA.kernelSpacingE;
  fAreaE = layerA.fAreaE;
  stepE = layerA.stepE;
  rSizeE = layerA.rSizeE;
  rAreaE = layerA.rAreaE;
  weightImageArrE = layerA.weightImageArrE;
  init();
  return *this;
}

vin_ImageSize vin_BundledConvInt8Layer::nodeSize() const {
  return vin_ImageSize(fBundleE * kernelSizeE.wE, kernelSizeE.hE);
}

ets_Int2DVec vin_BundledConvInt8Layer::convStep() const {
  return ets_Int2DVec(fBundleE * stepE.xE, stepE.yE);
}

void vin_BundledConvInt8Layer::init() {
  const std::string fault = vin_convFault(fBundleE, rBundleE, kernelSizeE, kernelSpacingE, stepE,
                                       rSizeE, weightImageArrE);
  if (!fault.empty()) {
    throw ert_Error("void vin_BundledConvInt8Layer::init():\n%s", fault.c_str());
  }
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
  if (rSizeE.wE == 0 || rSizeE.hE == 0) return;
  inA.checkContains(kFwdSignature, fOffA,
                    vin_convReadWindow(fBundleE, kernelSizeE, kernelSpacingE, stepE, rSizeE));
  outA.checkContains(kFwdSignature, rOffA,
                     vin_ImageSize(clampedInt32(int64(rSizeE.wE) * rBundleE), rSizeE.hE));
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
        for (int32 k = 0; k < rBundleE; ++k) to[k] = vin_requantize(weightsE.sum(patch, k), s);
        continue;
      }
      for (int32 k = 0; k < rBundleE; k += 4) {
        int32 sums[4];
        weightsE.sum4(patch, k, sums);
        for (int32 c = 0; c < 4; ++c) to[k + c] = vin_requantize(sums[c], s);
      }
    }
  }
}

esm_OutStream& vin_BundledConvInt8Layer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "r exp =            ", rExpE);
  esm_writeAligned(outA, "f bundle =         ", fBundleE);
  esm_writeAligned(outA, "r bundle =         ", rBundleE);
  esm_writeAligned(outA, "kernel size =      ", kernelSizeE);
  esm_writeAligned(outA, "kernel spacing =   ", kernelSpacingE);
  esm_writeAligned(outA, "f area =           ", fAreaE);
  esm_writeAligned(outA, "step =             ", stepE);
  esm_writeAligned(outA, "r size =           ", rSizeE);
  esm_writeAligned(outA, "r area =           ", rAreaE);
  esm_writeAligned(outA, "weight image arr = ", weightImageArrE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_BundledConvInt8Layer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  int32 rExp = rExpE, fBundle = fBundleE, rBundle = rBundleE;
  vin_ImageSize kernelSize = kernelSizeE, fArea = fAreaE, rSize = rSizeE, rArea = rAreaE;
  ets_Int2DVec spacing = kernelSpacingE, step = stepE;
  vin_Int8ImageArr weights = weightImageArrE;
  esm_readKeyedBlock(inA, {esm_key("r exp", rExp), esm_key("f bundle", fBundle),
                           esm_key("r bundle", rBundle), esm_key("kernel size", kernelSize),
                           esm_key("kernel spacing", spacing), esm_key("f area", fArea),
                           esm_key("step", step), esm_key("r size", rSize),
                           esm_key("r area", rArea), esm_key("weight image arr", weights)});
  vin_checkArea(inA, fArea, "f area");
  vin_checkArea(inA, rArea, "r area");
  const std::string fault = vin_convFault(fBundle, rBundle, kernelSize, spacing, step, rSize, weights);
  if (!fault.empty()) inA.parseError("%s", fault.c_str());
  rExpE = rExp;
  fBundleE = fBundle;
  rBundleE = rBundle;
  kernelSizeE = kernelSize;
  kernelSpacingE = spacing;
  fAreaE = fArea;
  stepE = step;
  rSizeE = rSize;
  rAreaE = rArea;
  weightImageArrE = weights;
  init();
  return inA;
}
