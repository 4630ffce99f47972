#include "Kernel/common/src/NeuralNet/BundledNormLayer.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/BundledNormInt8Layer.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

vin_BundledNormLayer& vin_BundledNormLayer::operator=(const vin_BundledNormLayer& layerA) {
  if (&layerA == this) return *this;
  rAreaE = layerA.rAreaE;
  fBundleE = layerA.fBundleE;
  groundE = layerA.groundE;
  xBundlesE = layerA.xBundlesE;
  return *this;
}

void vin_BundledNormLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                  const vin_Image& inA, vin_Image& outA) const {
  static const char kSignature[] =
      "void vin_BundledNormLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
      "rOffA, const vin_Image& fImgA, vin_Image& rImgA ) const";
  if (fBundleE <= 0 || xBundlesE <= 0 || rAreaE.hE <= 0) return;
  const int64 rowValues = int64(xBundlesE) * fBundleE;
  const vin_ImageSize window(
      rowValues > 0x7fffffff ? 0x7fffffff : static_cast<int32>(rowValues), rAreaE.hE);
  inA.checkContains(kSignature, fOffA, window);
  outA.checkContains(kSignature, rOffA, window);
  for (int32 k = 0; k < rAreaE.hE; ++k) {
    const float* from = inA.arr(vin_Offset(fOffA.xE, fOffA.yE + k), window);
    float* to = outA.arr(vin_Offset(rOffA.xE, rOffA.yE + k), window);
    for (int32 b = 0; b < xBundlesE; ++b, from += fBundleE, to += fBundleE) {
      float s = 0;
      for (int32 c = 0; c < fBundleE; ++c) s += from[c] * from[c];
      const float f = 1.0f / std::sqrt(s + groundE);
      for (int32 c = 0; c < fBundleE; ++c) to[c] = from[c] * f;
    }
  }
}

ebs_ObjectRef vin_BundledNormLayer::convertToInt8() const {
  return vin_makeTwin<vin_BundledNormInt8Layer>(
      vin_BUNDLED_NORM_INT8_LAYER_ID, [this](vin_BundledNormInt8Layer& twinA) {
        twinA.rAreaE = rArea();
        twinA.fBundleE = fBundleE;
        twinA.groundE = groundE;
        twinA.xBundlesE = xBundlesE;
      });
}

esm_OutStream& vin_BundledNormLayer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "r area =    ", rAreaE);
  esm_writeAligned(outA, "f bundle =  ", fBundleE);
  esm_writeAligned(outA, "ground =    ", groundE);
  esm_writeAligned(outA, "x bundles = ", xBundlesE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_BundledNormLayer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vin_BundledNormLayer read(*this);
  esm_readKeyedBlock(inA, {esm_key("r area", read.rAreaE), esm_key("f bundle", read.fBundleE),
                           esm_key("ground", read.groundE),
                           esm_key("x bundles", read.xBundlesE)});
  vin_checkArea(inA, read.rAreaE, "r area");
  if (read.fBundleE < 0 || read.xBundlesE < 0) {
    inA.parseError("negative f bundle (%i) or x bundles (%i)", read.fBundleE, read.xBundlesE);
  }
  *this = read;
  return inA;
}
