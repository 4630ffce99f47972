#include "Kernel/common/src/NeuralNet/BundledMaxPoolLayer.h"

#include <algorithm>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/BundledMaxPoolInt8Layer.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

int32 maxPoolClamp(int64 vA) { return vA > 0x7fffffff ? 0x7fffffff : static_cast<int32>(vA); }

}  // namespace

vin_BundledMaxPoolLayer& vin_BundledMaxPoolLayer::operator=(
    const vin_BundledMaxPoolLayer& layerA) {
  if (&layerA == this) return *this;
  fBundleE = layerA.fBundleE;
  fAreaE = layerA.fAreaE;
  poolAreaE = layerA.poolAreaE;
  stepE = layerA.stepE;
  rAreaE = layerA.rAreaE;
  stepsE = layerA.stepsE;
  return *this;
}

void vin_BundledMaxPoolLayer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                     const vin_Image& inA, vin_Image& outA) const {
  static const char kSignature[] =
      "void vin_BundledMaxPoolLayer::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
      "rOffA, const vin_Image& fImgA, vin_Image& rImgA ) const";
  const int32 n = fBundleE, nw = stepsE.wE, nh = stepsE.hE;
  const int32 pw = poolAreaE.wE, ph = poolAreaE.hE;
  if (n <= 0 || nw <= 0 || nh <= 0) return;
  if (stepE.xE < 0 || stepE.yE < 0) {
    throw ert_Error("%s:\nnegative step (%i,%i)", kSignature, stepE.xE, stepE.yE);
  }
  // Windows that read nothing (an empty pool) need no input.
  if (pw > 0 && ph > 0) {
    const int64 readW = (int64(nw - 1) * stepE.xE + pw) * n;
    const int64 readH = int64(nh - 1) * stepE.yE + ph;
    inA.checkContains(kSignature, fOffA,
                      vin_ImageSize(maxPoolClamp(readW), maxPoolClamp(readH)));
  }
  outA.checkContains(kSignature, rOffA, vin_ImageSize(maxPoolClamp(int64(nw) * n), nh));
  const ets_Int2DVec bundleStep(n, 1);
  for (int32 j = 0; j < nh; ++j) {
    for (int32 i = 0; i < nw; ++i) {
      float* to = outA.arr(vin_Offset(rOffA.xE + i * n, rOffA.yE + j), rAreaE);
      if (pw <= 0 || ph <= 0) {
        std::fill(to, to + n, vin_Image::lowest());
        continue;
      }
      const int32 x0 = fOffA.xE + i * stepE.xE * n, y0 = fOffA.yE + j * stepE.yE;
      for (int32 c = 0; c < n; ++c) to[c] = inA.max(vin_Offset(x0 + c, y0), bundleStep, poolAreaE);
    }
  }
}

ebs_ObjectRef vin_BundledMaxPoolLayer::convertToInt8() const {
  return vin_makeTwin<vin_BundledMaxPoolInt8Layer>(
      vin_BUNDLED_MAX_POOL_INT8_LAYER_ID, [this](vin_BundledMaxPoolInt8Layer& twinA) {
        twinA.fBundleE = fBundleE;
        twinA.fAreaE = fArea();
        twinA.poolAreaE = poolAreaE;
        twinA.stepE = stepE;
        twinA.rAreaE = rArea();
        twinA.stepsE = stepsE;
      });
}

esm_OutStream& vin_BundledMaxPoolLayer::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "f bundle =  ", fBundleE);
  esm_writeAligned(outA, "f area =    ", fAreaE);
  esm_writeAligned(outA, "pool area = ", poolAreaE);
  esm_writeAligned(outA, "step =      ", stepE);
  esm_writeAligned(outA, "r area =    ", rAreaE);
  esm_writeAligned(outA, "steps =     ", stepsE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vin_BundledMaxPoolLayer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vin_BundledMaxPoolLayer read(*this);
  esm_readKeyedBlock(inA, {esm_key("f bundle", read.fBundleE), esm_key("f area", read.fAreaE),
                           esm_key("pool area", read.poolAreaE), esm_key("step", read.stepE),
                           esm_key("r area", read.rAreaE), esm_key("steps", read.stepsE)});
  vin_checkArea(inA, read.fAreaE, "f area");
  vin_checkArea(inA, read.poolAreaE, "pool area");
  vin_checkArea(inA, read.rAreaE, "r area");
  vin_checkArea(inA, read.stepsE, "steps");
  if (read.fBundleE < 0 || read.stepE.xE < 0 || read.stepE.yE < 0) {
    inA.parseError("negative f bundle (%i) or step (%i,%i)", read.fBundleE, read.stepE.xE,
                   read.stepE.yE);
  }
  *this = read;
  return inA;
}
