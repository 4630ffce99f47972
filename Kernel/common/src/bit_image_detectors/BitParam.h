#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_BITPARAM_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_BITPARAM_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"

// The binarisation setting: a pixel's bit is set when the mean of the
// (2 inner + 1)-square around it exceeds the mean of the (2 outer + 1)-square.
//
// Stored form (version 1.01): text "outer radius = " and "inner radius = "
// lines, binary the two int32. Version 1.00 holds the outer radius alone
// (text "radius = "); the inner radius then keeps its value.
class vbf_BitParam : public ebs_Stored<vbf_BitParam, vbf_BIT_PARAM_ID> {
 public:
  static const int32 kVersion = 101;

  int32 outerRadiusE = 1;
  int32 innerRadiusE = 0;

  vbf_BitParam() {}
  vbf_BitParam(int32 outerA, int32 innerA)
      : outerRadiusE(outerA), innerRadiusE(innerA) {}
  explicit vbf_BitParam(const ebs_Object& objectA) { operator=(objectA); }
  ~vbf_BitParam() override {}

  virtual vbf_BitParam& operator=(const vbf_BitParam& paramA) {
    outerRadiusE = paramA.outerRadiusE;
    innerRadiusE = paramA.innerRadiusE;
    return *this;
  }
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override;
  bool operator==(const vbf_BitParam& paramA) const {
    return outerRadiusE == paramA.outerRadiusE &&
           innerRadiusE == paramA.innerRadiusE;
  }
  bool operator!=(const vbf_BitParam& paramA) const {
    return !operator==(paramA);
  }

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_BITPARAM_H_
