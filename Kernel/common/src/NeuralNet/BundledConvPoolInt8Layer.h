#ifndef KERNEL_COMMON_SRC_NEURALNET_BUNDLEDCONVPOOLINT8LAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_BUNDLEDCONVPOOLINT8LAYER_H_

#include "Kernel/common/src/NeuralNet/Int8ConvWeights.h"
#include "Kernel/common/src/NeuralNet/Int8ImageArr.h"
#include "Kernel/common/src/NeuralNet/Int8Net.h"

// An 8-bit convolution (dense taps) followed in the same pass by channel
// maxima over pool size convolution positions. Output position (px, py)
// takes, per channel, the largest raw sum over the window positions
// (fOff.x + conv step.x (px pool.w + wx), fOff.y + conv step.y py pool.h +
// wy): conv step x counts bytes as stored; window rows are adjacent input
// rows while windows lie conv step.y pool.h rows apart. The maximum is
// requantised (it commutes with the maximum) and written at (rOff.x + px r
// bundle + k, rOff.y + py). A pool with a zero dimension writes -128.
// Computations and weight layout as in Int8ConvWeights.h; mode 2 keeps the
// running maxima in the output bytes.
//
// Reading, assigning and init refuse fewer weight images than r bundle and
// weight images not of node size; the forward map checks the input region
// and output window first and gives its scratch objects back on every exit.
//
// Stored form, short version header 1.00: a keyed block of the ten fields
// (labels padded to 19).
class vin_BundledConvPoolInt8Layer
    : public vin_Int8Layer<vin_BundledConvPoolInt8Layer, vin_BUNDLED_CONV_POOL_INT8_LAYER_ID> {
 public:
  int32 rExpE = -6;
  int32 fBundleE = 0;
  int32 rBundleE = 0;
  vin_ImageSize kernelSizeE;
  vin_ImageSize fAreaE;
  ets_Int2DVec convStepE = ets_Int2DVec(0, 0);
  vin_ImageSize poolSizeE;
  vin_ImageSize poolStepsE;
  vin_ImageSize rAreaE;
  vin_Int8ImageArr weightImageArrE;

  vin_BundledConvPoolInt8Layer() {}
  vin_BundledConvPoolInt8Layer(const vin_BundledConvPoolInt8Layer& layerA)
      : ert_RefCounter(), vin_Int8Layer() {
    operator=(layerA);
  }
  explicit vin_BundledConvPoolInt8Layer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_BundledConvPoolInt8Layer() override {}

  using vin_Int8Layer::operator=;
  // Fields 1 to 10, then init().
  virtual vin_BundledConvPoolInt8Layer& operator=(const vin_BundledConvPoolInt8Layer& layerA);
  void free() override { weightImageArrE.free(); }

  void rawInit();
  void init();
  vin_ImageSize nodeSize() const { return vin_ImageSize(fBundleE * kernelSizeE.wE, kernelSizeE.hE); }
  int32 mode() const { return weightsE.mode(); }
  void forceMode(int32 modeA);
  const ebs_ShortArr& packedWeights() const { return weightsE.packed(); }

  const vin_ImageSize& fArea() const override { return fAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  using vin_Int8Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
              const vin_Int8Image& inA, vin_Int8Image& outA,
              ebs_ObjectStack& stackA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  std::string fault() const;
  vin_Offset patchAt(const vin_Offset& fOffA, int32 pxA, int32 pyA, int32 wxA,
                     int32 wyA) const {
    return vin_Offset(fOffA.xE + convStepE.xE * (pxA * poolSizeE.wE + wxA),
                      fOffA.yE + convStepE.yE * pyA * poolSizeE.hE + wyA);
  }

  vin_Int8ConvWeights weightsE;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_BUNDLEDCONVPOOLINT8LAYER_H_
