#include "Kernel/common/src/NeuralNet/BundledMaxPoolInt8Layer.h"

#include <algorithm>

#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"

namespace {

int32 poolClamp(int64 vA) { return vA > 0x7fffffff ? 0x7fffffff : static_cast<int32>(vA); }

}  // namespace

vin_BundledMaxPoolInt8Layer& vin_BundledMaxPoolInt8Layer::operator=(
    const vin_BundledMaxPoolInt8Layer& layerA) {
  if (&layerA == this) return *this;
  fBundleE = layerA.fBundleE;
  fAreaE = layerA.fAreaE;
  poolAreaE = layerA.poolAreaE;
  stepE = layerA.stepE;
  rAreaE = layerA.rAreaE;
  stepsE = layerA.stepsE;
  return *this;
}

void vin_BundledMaxPoolInt8Layer::fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
                                         const vin_Int8Image& inA, vin_Int8Image& outA,
                                         ebs_ObjectStack&) const {
  static const char kSignature[] =
      "void vin_BundledMaxPoolInt8Layer::fwdMap( const vin_Offset& fOffA, const "
      "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, "
      "ebs_ObjectStack& stackA ) const";
  const int32 n = fBundleE;
  if (stepsE.wE > 0 && stepsE.hE > 0) {
    const int64 readW = (int64(stepsE.wE - 1) * stepE.xE + poolAreaE.wE) * n;
    const int64 readH = int64(stepsE.hE - 1) * stepE.yE + poolAreaE.hE;
    inA.checkContains(kSignature, fOffA, vin_ImageSize(poolClamp(readW), poolClamp(readH)));
    outA.checkContains(kSignature, rOffA,
                       vin_ImageSize(poolClamp(int64(stepsE.wE) * n), stepsE.hE));
  }
  outA.expE = inA.expE;
  const bool square2 = poolAreaE.wE == 2 && poolAreaE.hE == 2;
  const bool square3 = poolAreaE.wE == 3 && poolAreaE.hE == 3;
  for (int32 y = 0; y < stepsE.hE; ++y) {
    for (int32 x = 0; x < stepsE.wE; ++x) {
      const vin_Offset from(fOffA.xE + x * stepE.xE * n, fOffA.yE + y * stepE.yE);
      signed char* to = outA.arr(vin_Offset(rOffA.xE + x * n, rOffA.yE + y), rAreaE);
      if (square2) {
        inA.maxBundle2x2(from, n, to);
      } else if (square3) {
        inA.maxBundle3x3(from, n, to);
      } else {
        inA.maxBundle(from, n, poolAreaE, to);
      }
    }
  }
}

esm_OutStream& vin_BundledMaxPoolInt8Layer::writeData(esm_OutStream& outA) const {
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

esm_InStream& vin_BundledMaxPoolInt8Layer::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  vin_BundledMaxPoolInt8Layer read(*this);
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
