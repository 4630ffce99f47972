#ifndef KERNEL_COMMON_SRC_NEURALNET_REGION_H_
#define KERNEL_COMMON_SRC_NEURALNET_REGION_H_

#include "Kernel/common/src/NeuralNet/ImageSize.h"

// A window of a network image: its offset and size. Any two regions compare
// equal (a class test).
//
// Stored form, short version header 1.00: a keyed block of "offset =" (the
// vector) and "size =" (the size object); binary the two in this order.
class vin_Region : public ebs_Stored<vin_Region, vin_REGION_ID> {
 public:
  vin_Offset offsetE;
  vin_ImageSize sizeE;

  vin_Region() {}
  vin_Region(const vin_Region&) = default;
  explicit vin_Region(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_Region() override {}
  using ebs_Stored::operator=;
  virtual vin_Region& operator=(const vin_Region&) = default;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vin_REGION_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  void init(const vin_Offset& offA, const vin_ImageSize& sizeA) {
    offsetE = offA;
    sizeE = sizeA;
  }
  // Whether otherA lies inside this region.
  bool contains(const vin_Region& otherA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_REGION_H_
