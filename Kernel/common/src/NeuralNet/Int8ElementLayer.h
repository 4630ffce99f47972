#ifndef KERNEL_COMMON_SRC_NEURALNET_INT8ELEMENTLAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_INT8ELEMENTLAYER_H_

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/Int8Net.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

// Readers refuse negative areas.
inline void vin_checkArea(esm_InStream& inA, const vin_ImageSize& areaA,
                          const char* keyA) {
  if (areaA.wE < 0 || areaA.hE < 0) {
    inA.parseError("%s (%i,%i) is negative", keyA, areaA.wE, areaA.hE);
  }
}

// The element layers' stored form, float and 8-bit alike: short version
// header 1.00 and a keyed block of "r area = " alone. Reading keeps the
// area unchanged when it is refused.
inline void vin_writeAreaData(esm_OutStream& outA, const ebs_ClassId& pidA,
                              const vin_ImageSize& areaA) {
  ebs_version(outA, pidA, 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "r area = ", areaA);
  esm_endKeyedBlock(outA);
}
inline void vin_readAreaData(esm_InStream& inA, const ebs_ClassId& pidA, vin_ImageSize& areaA) {
  ebs_version(inA, pidA, 100, true);
  vin_ImageSize area = areaA;
  esm_readKeyedBlock(inA, {esm_key("r area", area)});
  vin_checkArea(inA, area, "r area");
  areaA = area;
}

// What the element-wise 8-bit layers share: one area (both fArea and
// rArea), mapped byte by byte from fOff to rOff, both windows checked
// before anything is written. Self gives outExp(inExp) and
// value(q, inExp, j, i) (the output byte for input byte q at area element
// (j, i)); a layer that reads more than the input (a bias image) checks
// that window too in checkOperands(signature), also before any write.
//
// Stored form, short version header 1.00: a keyed block of "r area = " (a
// class with more fields writes its own block).
template <class Self, uint32 IdA>
class vin_Int8ElementLayer : public vin_Int8Layer<Self, IdA> {
 public:
  vin_ImageSize rAreaE;

  const vin_ImageSize& fArea() const override { return rAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  using vin_Int8Layer<Self, IdA>::operator=;
  using vin_Int8Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
              const vin_Int8Image& inA, vin_Int8Image& outA,
              ebs_ObjectStack&) const override {
    const std::string sig =
        std::string("void ") + this->pid().nameE +
        "::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, const "
        "vin_Int8Image& fImgA, vin_Int8Image& rImgA, ebs_ObjectStack& stackA ) "
        "const";
    inA.checkContains(sig.c_str(), fOffA, rAreaE);
    outA.checkContains(sig.c_str(), rOffA, rAreaE);
    this->self().checkOperands(sig.c_str());
    const int32 inExp = inA.expE;
    outA.expE = this->self().outExp(inExp);
    for (int32 i = 0; i < rAreaE.hE; ++i) {
      const signed char* from = inA.arr(vin_Offset(fOffA.xE, fOffA.yE + i), rAreaE);
      signed char* to = outA.arr(vin_Offset(rOffA.xE, rOffA.yE + i), rAreaE);
      for (int32 j = 0; j < rAreaE.wE; ++j) to[j] = this->self().value(from[j], inExp, j, i);
    }
  }

  // Nothing beyond the input and output windows to check.
  void checkOperands(const char*) const {}

  esm_OutStream& writeData(esm_OutStream& outA) const {
    vin_writeAreaData(outA, this->pid(), rAreaE);
    return outA;
  }
  esm_InStream& readData(esm_InStream& inA) {
    vin_readAreaData(inA, this->pid(), rAreaE);
    return inA;
  }
};

// 2^eA in double (exact for the exponents of network images).
inline double vin_scale(int32 eA) { return std::ldexp(1.0, eA); }

// 128 tanh(xA) as a byte: saturated, rounded half to even.
inline signed char vin_tanhByte(double xA) {
  const double e = std::exp(xA);
  double t = 128 * (e - 1 / e) / (1 / e + e);
  if (std::isnan(t)) t = xA > 0 ? 127 : -128;  // e^x past double's range
  if (t < -128) return -128;
  if (t > 127) return 127;
  return static_cast<signed char>(std::nearbyint(t));
}

#endif  // KERNEL_COMMON_SRC_NEURALNET_INT8ELEMENTLAYER_H_
