#ifndef KERNEL_COMMON_SRC_NEURALNET_BUNDLEDCONVINT8LAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_BUNDLEDCONVINT8LAYER_H_

#include "Kernel/common/src/NeuralNet/Int8ConvWeights.h"
#include "Kernel/common/src/NeuralNet/Int8ImageArr.h"
#include "Kernel/common/src/NeuralNet/Int8Net.h"

// The 8-bit convolution over channel bundles (x counts bytes: pixels times
// f bundle). Output position (x, y) reads the kernel taps of the patch at
// (fOff.x + x f bundle step.x, fOff.y + y step.y) - kernel height rows
// spacing.y apart, in each kernel width pixels spacing.x apart - and writes
// r bundle bytes at (rOff.x + x r bundle, rOff.y + y): the int32 dot
// product with weight image k, requantised to r exp.
//
// init() lays the weights out for one of three computations giving the
// same bytes: mode 0 (general: the patch as a scratch image times each
// weight image), mode 1 (int16 patch against int16 weights pre-scaled to
// the smallest weight exponent, channel after channel) and mode 2 (as 1,
// four channels at once on pair-interleaved weights). Modes 1 and 2 need
// spacing (1, 1), weight exponents spread by at most 8 and a node area that
// is a multiple of 16 (mode 1) or of 8 with r bundle a multiple of 4
// (mode 2).
//
// Reading, assigning and init refuse fewer weight images than r bundle and
// weight images not of node size; the forward map checks the input region
// and the output window before writing and gives its scratch objects back
// on every exit.
//
// Stored form, short version header 1.00: a keyed block of the ten fields
// (labels padded to 19); the derived fields are rebuilt by init.
class vin_BundledConvInt8Layer
    : public vin_Int8Layer<vin_BundledConvInt8Layer, vin_BUNDLED_CONV_INT8_LAYER_ID> {
 public:
  int32 rExpE = -6;
  int32 fBundleE = 0;
  int32 rBundleE = 0;
  vin_ImageSize kernelSizeE;
  ets_Int2DVec kernelSpacingE = ets_Int2DVec(1, 1);
  vin_ImageSize fAreaE;
  ets_Int2DVec stepE = ets_Int2DVec(1, 1);
  vin_ImageSize rSizeE;
  vin_ImageSize rAreaE;
  vin_Int8ImageArr weightImageArrE;

  vin_BundledConvInt8Layer() {}
  vin_BundledConvInt8Layer(const vin_BundledConvInt8Layer& layerA)
      : ert_RefCounter(), vin_Int8Layer() {
    operator=(layerA);
  }
  explicit vin_BundledConvInt8Layer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_BundledConvInt8Layer() override {}

  using vin_Int8Layer::operator=;
  // Fields 1 to 10, then init().
  virtual vin_BundledConvInt8Layer& operator=(const vin_BundledConvInt8Layer& layerA);
  void free() override { weightImageArrE.free(); }

  void rawInit();
  // Derives the node size, conv step, mode and packed weights.
  void init();
  vin_ImageSize nodeSize() const;
  ets_Int2DVec convStep() const;
  int32 mode() const { return weightsE.mode(); }
  // Forces a mode (tests and benchmarks compare them); 1 and 2 only where
  // init would allow them.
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
  void checkWindows(const vin_Offset& fOffA, const vin_Offset& rOffA,
                    const vin_Int8Image& inA, const vin_Int8Image& outA) const;
  void fwdMapGeneral(const vin_Offset& fOffA, const vin_Offset& rOffA,
                     const vin_Int8Image& inA, vin_Int8Image& outA,
                     ebs_ObjectStack& stackA) const;
  void fwdMapPacked(const vin_Offset& fOffA, const vin_Offset& rOffA,
                    const vin_Int8Image& inA, vin_Int8Image& outA,
                    ebs_ObjectStack& stackA) const;

  vin_Int8ConvWeights weightsE;
  vin_ImageSize nodeSizeE;
  ets_Int2DVec convStepE = ets_Int2DVec(0, 0);
  int32 nodeAreaE = 0;
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_BUNDLEDCONVINT8LAYER_H_
