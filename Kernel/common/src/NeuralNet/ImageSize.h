#ifndef KERNEL_COMMON_SRC_NEURALNET_IMAGESIZE_H_
#define KERNEL_COMMON_SRC_NEURALNET_IMAGESIZE_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

class vin_Region;

// A position or offset of the network engine, counted in image values.
typedef ets_Int2DVec vin_Offset;

// Width and height of a network image or window. Any two sizes compare
// equal (a class test).
//
// Stored form, short version header 1.00: a keyed block of "w =" and "h =";
// binary the two int32.
class vin_ImageSize : public ebs_Stored<vin_ImageSize, vin_IMAGE_SIZE_ID> {
 public:
  int32 wE = 0;
  int32 hE = 0;

  vin_ImageSize() {}
  vin_ImageSize(int32 wA, int32 hA) : wE(wA), hE(hA) {}
  vin_ImageSize(const vin_ImageSize&) = default;
  explicit vin_ImageSize(const ebs_Object& objectA) { operator=(objectA); }
  ~vin_ImageSize() override {}
  using ebs_Stored::operator=;
  virtual vin_ImageSize& operator=(const vin_ImageSize&) = default;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vin_IMAGE_SIZE_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // Whether the window of areaA at offA lies inside a w x h image.
  bool contains(const vin_Offset& offA, const vin_ImageSize& areaA) const {
    return offA.xE >= 0 && offA.yE >= 0 &&
           int64(offA.xE) + areaA.wE <= wE && int64(offA.yE) + areaA.hE <= hE;
  }
  bool contains(const vin_Region& regionA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_NEURALNET_IMAGESIZE_H_
