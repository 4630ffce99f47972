#ifndef KERNEL_COMMON_SRC_NEURALNET_BUNDLEDCONVLAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_BUNDLEDCONVLAYER_H_

#include "Kernel/common/src/NeuralNet/ImageArr.h"
#include "Kernel/common/src/NeuralNet/Net.h"

// The float convolution over channel bundles, the geometry of the 8-bit
// one (BundledConvInt8Layer.h): node (i, j) reads the taps of the patch at
// (fOff.x + i f bundle step.x, fOff.y + j step.y) and writes r bundle
// values at (rOff.x + i r bundle, rOff.y + j), each the float dot product
// with one weight image. No bias, no activation.
//
// Reading and assigning refuse fewer weight images than r bundle and weight
// images not of node size; the forward map checks the input region and the
// output window before writing. convertToInt8() gives the 8-bit twin with
// one exponent per weight image, prepared (init) and ready to run.
//
// Stored form, short version header 1.00: a keyed block of the ten fields
// (labels padded to 19).
class vin_BundledConvLayer
    : public ebs_Stored<vin_BundledConvLayer, vin_BUNDLED_CONV_LAYER_ID, vin_Net> {
 public:
  int32 fBundleE = 0;
  int32 rBundleE = 0;
  vin_ImageSize kernelSizeE;
  ets_Int2DVec kernelSpacingE = ets_Int2DVec(1, 1);
  vin_ImageSize fAreaE;
  ets_Int2DVec stepE = ets_Int2DVec(1, 1);
  vin_ImageSize rSizeE;
  vin_ImageSize rAreaE;
  vin_ImageArr weightImageArrE;
  int32 rExpE = -6;

  vin_BundledConvLayer() {}
  vin_BundledConvLayer(const vin_BundledConvLayer& layerA) : ert_RefCounter(), ebs_Stored() {
    operator=(layerA);
  }
  explicit vin_BundledConvLayer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_BundledConvLayer() override {}

  using ebs_Stored::operator=;
  vin_Net& operator=(const vin_Net& netA) override;
  virtual vin_BundledConvLayer& operator=(const vin_BundledConvLayer& layerA);
  bool operator==(const ebs_Object& objectA) const override { return vin_Net::operator==(objectA); }
  void free() override { weightImageArrE.free(); }

  vin_ImageSize nodeSize() const { return vin_ImageSize(fBundleE * kernelSizeE.wE, kernelSizeE.hE); }
  ets_Int2DVec convStep() const { return ets_Int2DVec(fBundleE * stepE.xE, stepE.yE); }

  const vin_ImageSize& fArea() const override { return fAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& inA,
              vin_Image& outA) const override;
  float minWeight() const override { return weightImageArrE.min(); }
  float maxWeight() const override { return weightImageArrE.max(); }
  bool hasNan() const override { return weightImageArrE.hasNan(); }
  ebs_ObjectRef convertToInt8() const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_BUNDLEDCONVLAYER_H_
