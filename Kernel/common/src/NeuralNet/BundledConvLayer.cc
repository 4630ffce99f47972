/*
 * Runs the float bundle convolution, converts it to its 8-bit twin and stores it. Unlike the twin,
 * this layer keeps no derived data: node size and step are computed when asked for, so changed
 * fields take effect at once, and fwdMap checks them itself before it writes. For each output
 * position the forward map copies a patch and multiplies it with one weight image per channel;
 * rExpE plays no part there and is handed to the twin.
 */
#include "Kernel/common/src/NeuralNet/BundledConvLayer.h"

#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/BundledConvInt8Layer.h"
#include "Kernel/common/src/NeuralNet/ConvGeometry.h"

vin_Net& vin_BundledConvLayer::operator=(const vin_Net& netA) {
  // The id picks out layers of this class. cannotConvert must not return, since no value is
  // returned after it.
  if (const auto* other = as<vin_BundledConvLayer>(netA, vin_BUNDLED_CONV_LAYER_ID)) {
    return operator=(*other);
  }
  cannotConvert(netA);
}

vin_BundledConvLayer& vin_BundledConvLayer::operator=(const vin_BundledConvLayer& layerA) {
  if (&layerA == this) return *this;
  const std::string fault = vin_convFault(layerA);
  if (!fault.empty()) {
    throw ert_Error(
        "vin_BundledConvLayer& vin_BundledConvLayer::operator=( const "
        "vin_BundledConvLayer& layerA ):\n%s",
        fault.c_str());
  }
  vin_copyConvFields(*this, layerA);
  return *this;
}

void vin_BundledConvLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                  const vin_Image& inA, vin_Image& outA) const {
  static const char kSignature[] =
      "void vin_BundledConvLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
      "rOffA, const vin_Image& fImgA, vin_Image& rImgA ) const";
  // With nothing to write it leaves before the weights and windows are tested, so a default layer
  // returns quietly.
  if (rBundleE <= 0 || rSizeE.wE <= 0 || rSizeE.hE <= 0) return;
  // Checked up front: nothing is written for a layer that does not fit.
  const std::string fault = vin_convFault(*this);
  if (!fault.empty()) throw ert_Error("%s:\n%s", kSignature, fault.c_str());
  inA.checkContains(kSignature, fOffA,
                    vin_convReadWindow(fBundleE, kernelSizeE, kernelSpacingE, stepE, rSizeE));
  outA.checkContains(kSignature, rOffA, vin_convWriteWindow(rBundleE, rSizeE));
  const bool dense = kernelSpacingE.xE == 1 && kernelSpacingE.yE == 1;
  const ets_Int2DVec step = convStep();
  vin_Image patch(nodeSize());
  for (int32 j = 0; j < rSizeE.hE; ++j) {
    for (int32 i = 0; i < rSizeE.wE; ++i) {
      const vin_Offset at(fOffA.xE + i * step.xE, fOffA.yE + j * step.yE);
      if (dense) {
        inA.getSubImage(at, nodeSize(), patch);
      } else {
        inA.getSubImage(at, kernelSpacingE, kernelSizeE, fBundleE, patch);
      }
      // Nodes are r bundle values apart: with r bundle 3, node i = 1 starts at rOff.x + 3.
      float* to = outA.arr(vin_Offset(rOffA.xE + i * rBundleE, rOffA.yE + j), rAreaE);
      for (int32 r = 0; r < rBundleE; ++r) to[r] = patch * weightImageArrE[r];
    }
  }
}

ebs_ObjectRef vin_BundledConvLayer::convertToInt8() const {
  vin_BundledConvInt8Layer twin;
  twin.rExpE = rExpE;
  twin.fBundleE = fBundleE;
  twin.rBundleE = rBundleE;
  twin.kernelSizeE = kernelSizeE;
  twin.kernelSpacingE = kernelSpacingE;
  twin.fAreaE = fArea();
  twin.stepE = stepE;
  twin.rSizeE = rSizeE;
  twin.rAreaE = rArea();
  // Each weight image gets its own exponent here. This has to precede init(), which packs the
  // converted images.
  weightImageArrE.convertTo(twin.weightImageArrE);
  // Mend: prepared, so the twin runs as returned.
  twin.init();
  ebs_ObjectRef result;
  result = twin;
  return result;
}

esm_OutStream& vin_BundledConvLayer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  vin_writeConvFields(outA, *this, false);
  return outA;
}

esm_InStream& vin_BundledConvLayer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vin_readConvFields(inA, *this, false);
  return inA;
}
