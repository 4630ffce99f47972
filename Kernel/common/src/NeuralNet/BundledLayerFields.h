#ifndef KERNEL_COMMON_SRC_NEURALNET_BUNDLEDLAYERFIELDS_H_
#define KERNEL_COMMON_SRC_NEURALNET_BUNDLEDLAYERFIELDS_H_

#include "Kernel/common/src/NeuralNet/Int8ElementLayer.h"

// The fields, stored form and reading checks that a float bundled layer and
// its 8-bit twin share; each layer derives from its fields and adds only
// its forward map. Reading fills a copy and keeps it only when every check
// passes, so a refused block leaves the layer as it was.

// The max-pool layers: a keyed block of "f bundle", "f area", "pool area",
// "step", "r area", "steps" (labels padded to 12); negative fields refused.
// Their forward maps differ in what they hold: float maxima (NaN skipped, an
// empty pool writes the lowest float) against bytes under the input's exponent.
struct vin_MaxPoolFields {
  int32 fBundleE = 0;
  vin_ImageSize fAreaE;
  vin_ImageSize poolAreaE;
  ets_Int2DVec stepE = ets_Int2DVec(0, 0);
  vin_ImageSize rAreaE;
  vin_ImageSize stepsE;

  // The input region all windows read and the output they write (widths
  // beyond int32 clamped, so they never fit).
  vin_ImageSize readWindow() const {
    const int64 w = (int64(stepsE.wE - 1) * stepE.xE + poolAreaE.wE) * fBundleE;
    const int64 h = int64(stepsE.hE - 1) * stepE.yE + poolAreaE.hE;
    return vin_ImageSize(clamp(w), clamp(h));
  }
  vin_ImageSize outWindow() const {
    return vin_ImageSize(clamp(int64(stepsE.wE) * fBundleE), stepsE.hE);
  }
  static int32 clamp(int64 vA) { return vA > 0x7fffffff ? 0x7fffffff : static_cast<int32>(vA); }

  void writeFields(esm_OutStream& outA, const ebs_ClassId& pidA) const {
    ebs_version(outA, pidA, 100, true);
    esm_beginKeyedBlock(outA);
    esm_writeAligned(outA, "f bundle =  ", fBundleE);
    esm_writeAligned(outA, "f area =    ", fAreaE);
    esm_writeAligned(outA, "pool area = ", poolAreaE);
    esm_writeAligned(outA, "step =      ", stepE);
    esm_writeAligned(outA, "r area =    ", rAreaE);
    esm_writeAligned(outA, "steps =     ", stepsE);
    esm_endKeyedBlock(outA);
  }
  void readFields(esm_InStream& inA, const ebs_ClassId& pidA) {
    ebs_version(inA, pidA, 100, true);
    vin_MaxPoolFields read(*this);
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
  }
};

// The norm layers: a keyed block of "r area", "f bundle", "ground",
// "x bundles" (labels padded to 12); negative fields refused.
// Their forward maps differ in the arithmetic: single-precision floats against
// bytes under the input's exponent (a bundle of zeros stays zero there).
struct vin_NormFields {
  vin_ImageSize rAreaE;
  int32 fBundleE = 0;
  float groundE = 0.01f;
  int32 xBundlesE = 0;

  // The window both the input and the output must hold: x bundles f bundle
  // values (clamped beyond int32, so it never fits) by the area's height.
  vin_ImageSize window() const {
    const int64 rowValues = int64(xBundlesE) * fBundleE;
    return vin_ImageSize(rowValues > 0x7fffffff ? 0x7fffffff : static_cast<int32>(rowValues),
                         rAreaE.hE);
  }

  void writeFields(esm_OutStream& outA, const ebs_ClassId& pidA) const {
    ebs_version(outA, pidA, 100, true);
    esm_beginKeyedBlock(outA);
    esm_writeAligned(outA, "r area =    ", rAreaE);
    esm_writeAligned(outA, "f bundle =  ", fBundleE);
    esm_writeAligned(outA, "ground =    ", groundE);
    esm_writeAligned(outA, "x bundles = ", xBundlesE);
    esm_endKeyedBlock(outA);
  }
  void readFields(esm_InStream& inA, const ebs_ClassId& pidA) {
    ebs_version(inA, pidA, 100, true);
    vin_NormFields read(*this);
    esm_readKeyedBlock(inA, {esm_key("r area", read.rAreaE), esm_key("f bundle", read.fBundleE),
                             esm_key("ground", read.groundE),
                             esm_key("x bundles", read.xBundlesE)});
    vin_checkArea(inA, read.rAreaE, "r area");
    if (read.fBundleE < 0 || read.xBundlesE < 0) {
      inA.parseError("negative f bundle (%i) or x bundles (%i)", read.fBundleE, read.xBundlesE);
    }
    *this = read;
  }
};

// A layer whose whole state is FieldsT: LayerT (vin_Layer or vin_Int8Layer
// of the layer class) with the fields' stored form and nothing to free.
template <class LayerT, class FieldsT>
class vin_FieldsLayer : public LayerT, public FieldsT {
 public:
  vin_FieldsLayer() {}
  vin_FieldsLayer(const vin_FieldsLayer& layerA) : ert_RefCounter(), LayerT(), FieldsT(layerA) {}

  using LayerT::operator=;
  void free() override {}

  esm_OutStream& writeData(esm_OutStream& outA) const {
    this->writeFields(outA, this->pid());
    return outA;
  }
  esm_InStream& readData(esm_InStream& inA) {
    this->readFields(inA, this->pid());
    return inA;
  }
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_BUNDLEDLAYERFIELDS_H_
