#ifndef KERNEL_COMMON_SRC_QUANTIZEDCUE_QUANTIZER_H_
#define KERNEL_COMMON_SRC_QUANTIZEDCUE_QUANTIZER_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/QuantizedCue/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Vec.h"

class vqc_Cue;

// Quantises chosen components of a feature vector into a vqc_Cue: the
// vector goes through the optional vector map, then component idx arr[j]
// becomes code j, the number of thresholds of code j's block of 2^b - 1
// ascending thresholds (thr arr, code after code) that are not above it.
// The mapped vector is kept in a work vector, so one quantiser serves one
// caller at a time.
//
// Refused before anything is written: bits outside 1..31, fewer thresholds
// than (2^b - 1) N (counted in 64 bits), an index outside the mapped vector.
//
// Stored form, short version header 1.00: "vec map =", "qtm exp =", "idx
// arr =", "thr arr ="; binary the same values.
class vqc_Quantizer : public ebs_Stored<vqc_Quantizer, vqc_QUANTIZER_ID> {
 public:
  static const int32 kVersion = 100;

  // Empty or an ets_VectorMap.
  ebs_ObjectRef vecMapE;
  // Bits per code b.
  int32 qtmExpE = 0;
  ebs_IntArr idxArrE;
  ebs_FloatArr thrArrE;

  vqc_Quantizer() {}
  vqc_Quantizer(const vqc_Quantizer& quantizerA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(quantizerA);
  }
  explicit vqc_Quantizer(const ebs_Object& objectA) { operator=(objectA); }
  ~vqc_Quantizer() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vqc_QUANTIZER_ID);
  }
  void free() override {}

  // The four stored fields.
  virtual vqc_Quantizer& operator=(const vqc_Quantizer& quantizerA);
  // Sets cueA's size, bits, pack size and codes; its format id, inv norm
  // and image stamp stay. An empty mapped vector gives N zero codes.
  virtual void map(const ets_FloatVec& vecA, vqc_Cue& cueA) const;
  vqc_Cue operator()(const ets_FloatVec& vecA) const;

  // The code of xA: how many of the 2^bitsA - 1 ascending thresholds at
  // thrA are not above it (a binary search); NaN gives 2^bitsA - 1.
  static int32 qtm(float xA, const float* thrA, int32 bitsA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  mutable ets_FloatVec workE;
};

#endif  // KERNEL_COMMON_SRC_QUANTIZEDCUE_QUANTIZER_H_
