#ifndef KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SAMPLE_H_
#define KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SAMPLE_H_

#include "Kernel/common/src/Basic/ByteArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/integral_image_detectors/ClassRegistry.h"

// One training or test window: the grey bytes of a patch (row after row,
// the width known to its user) with their mean and inverse standard
// deviation, so that a feature scores it without recomputing them.
//
// Stored form: bare version 1.00, "data =    " (byte array), "avg =     ",
// "inv dev = "; binary the same without labels.
class vpf_Sample : public ebs_Stored<vpf_Sample, vpf_SAMPLE_ID> {
 public:
  static const int32 kVersion = 100;

  ebs_ByteArr dataE;
  float avgE = 0.0f;
  float invDevE = 0.0f;

  vpf_Sample() {}
  vpf_Sample(const vpf_Sample& sampleA) : ert_RefCounter(), ebs_Stored() {
    operator=(sampleA);
  }
  explicit vpf_Sample(const ebs_Object& objectA) { operator=(objectA); }
  ~vpf_Sample() override {}

  using ebs_Stored::operator=;
  virtual vpf_Sample& operator=(const vpf_Sample& sampleA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vpf_SAMPLE_ID);
  }
  void free() override {}

  // The widthA x heightA window of rows stepA bytes apart, and its
  // statistics.
  void create(const unsigned char* patchA, int stepA, int widthA, int heightA);
  // The first widthA * heightA values of the vector spread over 0..255 by
  // the whole vector's range (all 0 for a constant vector). A shorter
  // vector throws ert_Error and changes nothing.
  void create(ets_FloatVec& vecA, int widthA, int heightA);
  // (byte - avg) * invDev for every byte.
  void getVec(ets_FloatVec& vecA) const;
  // The bytes as a grey BMP file of widthA x heightA.
  void writeRawImage(const char* fileA, int widthA, int heightA) const;
  // Prints norm, mean, minimum and maximum of getVec to eout and writes
  // its values, 30 grey levels a unit about 128, as a BMP file. widthA *
  // heightA must be the byte count.
  void writeVecImage(const char* fileA, int widthA, int heightA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_INTEGRAL_IMAGE_DETECTORS_SAMPLE_H_
