#ifndef KERNEL_COMMON_SRC_NEURALNET_ELEMENTLAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_ELEMENTLAYER_H_

#include <cmath>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"
#include "Kernel/common/src/NeuralNet/Net.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

// What the element-wise float layers share: one area (both fArea and
// rArea), mapped value by value from fOff to rOff; input and output may be
// the same image at the same offset (each value is read before it is
// written). Both windows are checked before anything is written. Self gives
// value(x, u, v) (the result for input x at area element (u, v)) and its
// own typed assignment. No weights: the statistics are 0, 0 and false.
//
// Stored form, short version header 1.00: a keyed block of "r area = " (a
// class with more fields writes its own block).
template <class Self, uint32 IdA>
class vin_ElementLayer : public vin_Layer<Self, IdA> {
 public:
  vin_ImageSize rAreaE;

  using vin_Layer<Self, IdA>::operator=;
  void free() override {}

  const vin_ImageSize& fArea() const override { return rAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& inA,
              vin_Image& outA) const override {
    const std::string sig = std::string("void ") + this->pid().nameE +
                            "::fwdMap( const vin_Offset& fOffA, const vin_Offset& rOffA, "
                            "const vin_Image& fImgA, vin_Image& rImgA ) const";
    inA.checkContains(sig.c_str(), fOffA, rAreaE);
    outA.checkContains(sig.c_str(), rOffA, rAreaE);
    this->self().checkWeights(sig.c_str());
    for (int32 v = 0; v < rAreaE.hE; ++v) {
      const float* from = inA.arr(vin_Offset(fOffA.xE, fOffA.yE + v), rAreaE);
      float* to = outA.arr(vin_Offset(rOffA.xE, rOffA.yE + v), rAreaE);
      for (int32 u = 0; u < rAreaE.wE; ++u) to[u] = this->self().value(from[u], u, v);
    }
  }
  float minWeight() const override { return 0; }
  float maxWeight() const override { return 0; }
  bool hasNan() const override { return false; }

  // What the forward map needs besides its windows (nothing here).
  void checkWeights(const char*) const {}
  // The 8-bit twin of class idA with this layer's area.
  template <class TwinT>
  ebs_ObjectRef convertArea(uint32 idA) const {
    return vin_makeTwin<TwinT>(idA, [this](TwinT& twinA) { twinA.rAreaE = rArea(); });
  }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    vin_writeAreaData(outA, this->pid(), rAreaE);
    return outA;
  }
  esm_InStream& readData(esm_InStream& inA) {
    vin_readAreaData(inA, this->pid(), rAreaE);
    return inA;
  }

};

// An element-wise layer with one bias value per area element: bias(u, v)
// of the bias image's own rows. The bias must cover the area: reading and
// assigning refuse a smaller one, and the forward map checks it first. The
// statistics are the bias image's.
//
// Stored form, short version header 1.00: a keyed block of "r area = " and
// "bias =   " (the float image).
template <class Self, uint32 IdA>
class vin_BiasedElementLayer : public vin_ElementLayer<Self, IdA> {
 public:
  vin_Image biasE;

  using vin_ElementLayer<Self, IdA>::operator=;

  float minWeight() const override { return biasE.min(); }
  float maxWeight() const override { return biasE.max(); }
  bool hasNan() const override { return biasE.hasNan(); }

  void checkWeights(const char* signatureA) const {
    biasE.checkContains(signatureA, vin_Offset(0, 0), this->rAreaE);
  }
  float bias(int32 uA, int32 vA) const {
    return biasE.arrPtrE[int64(vA) * biasE.widthE + uA];
  }

  esm_OutStream& writeData(esm_OutStream& outA) const {
    ebs_version(outA, this->pid(), 100, true);
    esm_beginKeyedBlock(outA);
    esm_writeAligned(outA, "r area = ", this->rAreaE);
    esm_writeAligned(outA, "bias =   ", biasE);
    esm_endKeyedBlock(outA);
    return outA;
  }
  esm_InStream& readData(esm_InStream& inA) {
    ebs_version(inA, this->pid(), 100, true);
    vin_ImageSize area = this->rAreaE;
    vin_Image bias = biasE;
    esm_readKeyedBlock(inA, {esm_key("r area", area), esm_key("bias", bias)});
    vin_checkArea(inA, area, "r area");
    if (!covers(bias, area)) {
      inA.parseError("bias (%i,%i) smaller than r area (%i,%i)", bias.widthE, bias.heightE,
                     area.wE, area.hE);
    }
    this->rAreaE = area;
    biasE = bias;
    return inA;
  }

 protected:
  static bool covers(const vin_Image& biasA, const vin_ImageSize& areaA) {
    return biasA.widthE >= areaA.wE && biasA.heightE >= areaA.hE;
  }
  // The typed assignment: area and bias, a bias smaller than the area
  // refused (the layer unchanged).
  Self& assign(const Self& layerA) {
    if (&layerA == this) return this->self();
    if (!covers(layerA.biasE, layerA.rAreaE)) {
      const char* name = this->pid().nameE;
      throw ert_Error("%s& %s::operator=( const %s& layerA ):\nbias (%i,%i) smaller than r "
                      "area (%i,%i)",
                      name, name, name, layerA.biasE.widthE, layerA.biasE.heightE,
                      layerA.rAreaE.wE, layerA.rAreaE.hE);
    }
    this->rAreaE = layerA.rAreaE;
    biasE = layerA.biasE;
    return this->self();
  }
};

// tanh(tA) through e = exp(tA) in double: (e - 1/e) / (1/e + e), rounded
// to float. Beyond the range of the double exponential (|t| above about
// 709.78) that quotient is infinity over infinity; the limits 1 and -1 are
// returned instead (a NaN input stays NaN).
inline float vin_tanh(float tA) {
  const double e = std::exp(static_cast<double>(tA));
  const double r = 1 / e;
  const double y = (e - r) / (r + e);
  if (std::isnan(y) && !std::isnan(tA)) return tA > 0 ? 1.0f : -1.0f;
  return static_cast<float>(y);
}

#endif  // KERNEL_COMMON_SRC_NEURALNET_ELEMENTLAYER_H_
