#ifndef KERNEL_COMMON_SRC_SDKPLUGINS_RELATORPLUGINRELATOR_H_
#define KERNEL_COMMON_SRC_SDKPLUGINS_RELATORPLUGINRELATOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/SdkPlugins/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/Relator.h"

typedef float (*vcv_SimilarityCallback)(void* hostA, int32 idA,
                                        const uint8* body1A, int32 size1A,
                                        const uint8* body2A, int32 size2A);
typedef bool (*vcv_ThreadSafeCallback)(void* hostA);

// The relator through which the SDK's caller compares exported templates:
// the headers are checked (sizes, class id, template ids under the id mask)
// and the two bodies go to the host's similarity callback, whose value the
// optional scalar operator maps. A relator without a host (read on its
// own) refuses to compare until init or setParent attaches one; the
// attachment is neither stored nor changed by reading.
//
// Stored form 1.00: a keyed block with "clusterer ref", "cluster relator
// ref", "sim map ref", "compact header" and "id mask".
class vcv_RelatorPluginRelator
    : public ebs_Stored<vcv_RelatorPluginRelator, vcv_RELATOR_PLUGIN_RELATOR_ID,
                        evc_Relator> {
 public:
  ebs_ObjectRef clustererRefE;
  ebs_ObjectRef clusterRelatorRefE;
  ebs_ObjectRef simMapRefE;
  bool compactHeaderE = false;
  uint32 idMaskE = 0xFFFFFFFFu;

  vcv_RelatorPluginRelator() {}
  vcv_RelatorPluginRelator(const vcv_RelatorPluginRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit vcv_RelatorPluginRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~vcv_RelatorPluginRelator() override {}

  vcv_RelatorPluginRelator& operator=(const vcv_RelatorPluginRelator& rA);
  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  using ebs_Stored::operator=;
  using ebs_Object::operator==;
  void free() override {}

  void init(void* hostA, vcv_SimilarityCallback simA,
            vcv_ThreadSafeCallback threadSafeA);
  // The host and callbacks of another attached plug-in relator.
  void setParent(const ebs_Object* objectPtrA) override;
  bool needsParent() const override { return hostE == nullptr; }
  // The host's answer; false without a host.
  bool simIsThreadSafe() const override;
  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  evc_Clusterer* clustererPtr() const override;
  evc_ClusterRelator* clusterRelatorPtr() const override;
  // Both cues exactly SDK cues with words.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  // Templates shorter than their header, or whose sizes contradict their
  // words, are refused before the host sees them.
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  using evc_Relator::sim;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  void* hostE = nullptr;
  vcv_SimilarityCallback simCallbackE = nullptr;
  vcv_ThreadSafeCallback threadSafeCallbackE = nullptr;
};

#endif  // KERNEL_COMMON_SRC_SDKPLUGINS_RELATORPLUGINRELATOR_H_
