#ifndef KERNEL_COMMON_SRC_NEURALNET_BUNDLEDCONVPOOLFWDLAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_BUNDLEDCONVPOOLFWDLAYER_H_

#include "Kernel/common/src/NeuralNet/ImageArr.h"
#include "Kernel/common/src/NeuralNet/Net.h"

// A float convolution over channel bundles (dense taps) followed in the same
// pass by channel maxima over pool size nodes, the geometry of the 8-bit
// twin (BundledConvPoolInt8Layer.h): pool window (i, j) takes node (a, b)
// at (fOff.x + conv step.x (i pool.w + a), fOff.y + conv step.y j pool.h +
// b) (conv step x counts values; window rows are adjacent input rows) and
// writes, per output channel r, the largest dot product of the node patch
// with weight image r at (rOff.x + i r bundle + r, rOff.y + j). Only the
// r bundle running maxima are kept; a value replaces a maximum unless the
// maximum is larger, which starts at the lowest finite float (so a pool
// with a zero dimension writes -3.4028235e38). No bias, no activation.
//
// Reading and assigning refuse fewer weight images than r bundle and
// weight images not of node size; the forward map checks the input region
// and the output window first. convertToInt8() gives the 8-bit twin with
// one exponent per weight image, prepared (init) and ready to run.
//
// Stored form, short version header 1.00: a keyed block of the ten fields
// (labels padded to 19).
class vin_BundledConvPoolFwdLayer
    : public vin_Layer<vin_BundledConvPoolFwdLayer, vin_BUNDLED_CONV_POOL_FWD_LAYER_ID> {
 public:
  int32 fBundleE = 0;
  int32 rBundleE = 0;
  vin_ImageSize kernelSizeE;
  vin_ImageSize fAreaE;
  ets_Int2DVec convStepE = ets_Int2DVec(1, 1);
  vin_ImageSize poolSizeE;
  vin_ImageSize poolStepsE;
  vin_ImageSize rAreaE;
  vin_ImageArr weightImageArrE;
  int32 rExpE = -6;

  vin_BundledConvPoolFwdLayer() {}
  vin_BundledConvPoolFwdLayer(const vin_BundledConvPoolFwdLayer& layerA)
      : ert_RefCounter(), vin_Layer() {
    operator=(layerA);
  }
  explicit vin_BundledConvPoolFwdLayer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_BundledConvPoolFwdLayer() override {}

  using vin_Layer::operator=;
  virtual vin_BundledConvPoolFwdLayer& operator=(const vin_BundledConvPoolFwdLayer& layerA);
  void free() override { weightImageArrE.free(); }

  vin_ImageSize nodeSize() const { return vin_ImageSize(fBundleE * kernelSizeE.wE, kernelSizeE.hE); }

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

 private:
  std::string fault() const;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_BUNDLEDCONVPOOLFWDLAYER_H_
