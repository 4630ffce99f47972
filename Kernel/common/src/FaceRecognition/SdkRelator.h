#ifndef KERNEL_COMMON_SRC_FACERECOGNITION_SDKRELATOR_H_
#define KERNEL_COMMON_SRC_FACERECOGNITION_SDKRELATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// A relator stored together with the clusterer and the cluster relator that
// go with it: every relator operation is forwarded to the held relator (the
// comparisons throw without one; the thread-safety and parent questions
// answer false and setParent does nothing), the clusterer and cluster
// relator are handed out on request. Any bundle equals any other.
//
// Stored form: short version header 1.00, then "relator ref", "clusterer
// ref", "cluster relator ref" (labels padded to 22 columns).
class vfr_SdkRelator : public ebs_Stored<vfr_SdkRelator, vfr_SDK_RELATOR_ID, evc_Relator> {
 public:
  static const int32 kVersion = 100;

  ebs_ObjectRef relatorRefE;
  ebs_ObjectRef clustererRefE;
  ebs_ObjectRef clusterRelatorRefE;

  vfr_SdkRelator() {}
  vfr_SdkRelator(const vfr_SdkRelator& relatorA) : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vfr_SdkRelator(const ebs_Object& objectA) { operator=(objectA); }
  ~vfr_SdkRelator() override {}

  using ebs_Stored::operator=;
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  virtual vfr_SdkRelator& operator=(const vfr_SdkRelator& relatorA);
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vfr_SDK_RELATOR_ID);
  }
  void free() override {}

  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  evc_Clusterer* clustererPtr() const override;
  evc_ClusterRelator* clusterRelatorPtr() const override;
  int32 cueFormatId() const override;
  bool simIsThreadSafe() const override;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  float disp(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_Float2DVec& vecA) const override;
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  void vec(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& vecA) const override;
  uint32 imageStamp(const evc_Cue& cueA) const override;
  uint32 imageStamp(const uint32* arrA, int32 arrSizeA) const override;
  bool isConsistent(const void* templatePtrA, ebs_String* reportA) const override;
  bool needsParent() const override;
  void setParent(const ebs_Object* parentA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // The held relator, null when the reference holds none.
  evc_Relator* held() const;
  // The held relator for a forwarded operation; throws without one.
  const evc_Relator& forward(const char* signatureA) const;
};

#endif  // KERNEL_COMMON_SRC_FACERECOGNITION_SDKRELATOR_H_
