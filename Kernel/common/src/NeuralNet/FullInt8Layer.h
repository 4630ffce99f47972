#ifndef KERNEL_COMMON_SRC_NEURALNET_FULLINT8LAYER_H_
#define KERNEL_COMMON_SRC_NEURALNET_FULLINT8LAYER_H_

#include "Kernel/common/src/NeuralNet/Int8ImageArr.h"
#include "Kernel/common/src/NeuralNet/Int8Net.h"

// The fully connected 8-bit layer: output element (x, y) is the int32 dot
// product of the fArea patch at fOff (row by row) with weight image
// y rArea.w + x, requantised to rExp with the shift rExp - input exponent -
// weight exponent. Reading and assigning refuse fewer weight images than
// output elements and weight images not of fArea bytes; the forward map
// checks both windows first.
//
// Stored form, short version header 1.00: a keyed block of "r exp",
// "f area", "r area", "weight image arr" (labels padded to 19).
class vin_FullInt8Layer
    : public vin_Int8Layer<vin_FullInt8Layer, vin_FULL_INT8_LAYER_ID> {
 public:
  int32 rExpE = -6;
  vin_ImageSize fAreaE;
  vin_ImageSize rAreaE;
  vin_Int8ImageArr weightImageArrE;

  vin_FullInt8Layer() {}
  vin_FullInt8Layer(const vin_FullInt8Layer& layerA) : ert_RefCounter(), vin_Int8Layer() {
    operator=(layerA);
  }
  explicit vin_FullInt8Layer(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_FullInt8Layer() override {}

  using vin_Int8Layer::operator=;
  virtual vin_FullInt8Layer& operator=(const vin_FullInt8Layer& layerA);
  void free() override { weightImageArrE.free(); }

  const vin_ImageSize& fArea() const override { return fAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  using vin_Int8Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA,
              const vin_Int8Image& inA, vin_Int8Image& outA,
              ebs_ObjectStack& stackA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_FULLINT8LAYER_H_
