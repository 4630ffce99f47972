#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_FUSEDRELATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_FUSEDRELATOR_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/VisualCue/Relator.h"

class vfr_FusedCue;

// Compares fused cues (or their flat templates) position by position, with
// relator i and weight i for position i: the weighted mean over the
// positions whose similarity is not negative (0 when their weights do not
// sum above 0), or, with a scalar map, the map of the weighted similarities
// (a work member, so one relator serves one caller at a time). Any fused
// relator equals any other.
//
// Stored form: short version header 1.03, then "relator arr", "weight arr",
// "scl map"; 1.00 lacks the map, 1.02 follows it with eight clustering
// fields that are read and dropped. A relator with fewer relators than
// weights is refused.
class vfr_FusedRelator
    : public ebs_Stored<vfr_FusedRelator, vfr_FUSED_RELATOR_ID, evc_Relator> {
 public:
  static const int32 kVersion = 103;

  ebs_ObjectArr relatorArrE;
  ebs_FloatArr weightArrE;
  ebs_ObjectRef sclMapE;  // ets_ScalarMap

  vfr_FusedRelator() {}
  vfr_FusedRelator(const vfr_FusedRelator& relatorA) : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfr_FusedRelator(const ebs_Object& objectA) { operator=(objectA); }
  ~vfr_FusedRelator() override {}

  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  virtual vfr_FusedRelator& operator=(const vfr_FusedRelator& relatorA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfr_FUSED_RELATOR_ID);
  }
  void free() override {
    relatorArrE.free();
    weightArrE.size(0, false);
  }
  void collectivate() override { relatorArrE.collectivate(); }

  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  // vecA[i] = weight i times the similarity of position i.
  void vec(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& vecA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  const evc_Relator& relator(int32 iA, const char* signatureA) const;
  // The similarities of the positions both cues and this relator have.
  ebs_FloatArr positionSims(const evc_Cue& cue1A, const evc_Cue& cue2A,
                            const char* signatureA) const;
  // The fused result of per-position similarities.
  float fuse(const ebs_FloatArr& simsA) const;

  mutable ets_FloatVec workVecE;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_FUSEDRELATOR_H_
