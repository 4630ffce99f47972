#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_TRACERREVISOR_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_TRACERREVISOR_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/Tracker/Revisor.h"

// Re-examines a tracked face with tracers: the face is cut out upright in
// the main tracer's sampling geometry (the de-rolled reference graph
// fitted rigidly to the tracked graph), the main tracer evaluates the
// patch centre and an optional post tracer continues on the same way
// point; the reference graph is placed back into the image at the found
// position, scale and pose. The confidence is c / (1 + c) with c the main
// tracer's confidence less its stage count (c itself when not positive);
// a face not confirmed gives -1 and leaves the output graph as it was.
//
// Stored form: version 1.00, a keyed block "main tracer ref", "post tracer
// ref", "min stage" (labels padded to 18 columns).
class vlf_TracerRevisor
    : public ebs_Stored<vlf_TracerRevisor, vlf_TRACER_REVISOR_ID, vtr_Revisor> {
 public:
  ebs_ObjectRef mainTracerE;
  ebs_ObjectRef postTracerE;
  int32 minStageE = -1;

  vlf_TracerRevisor() {}
  vlf_TracerRevisor(const vlf_TracerRevisor& revisorA) : ert_RefCounter(), ebs_Stored() {
    operator=(revisorA);
  }
  explicit vlf_TracerRevisor(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_TracerRevisor() override {}
  using ebs_Stored::operator=;
  vtr_Revisor& operator=(const vtr_Revisor& revisorA) override {
    operator=(static_cast<const ebs_Object&>(revisorA));
    return *this;
  }
  virtual vlf_TracerRevisor& operator=(const vlf_TracerRevisor& revisorA);
  void free() override { vtr_Revisor::free(); }

  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  bool setSensitivity(float) override { return false; }
  void registerShared(const ebs_Object& objectA) override;
  void clearShared(const ebs_Object& objectA) override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_TRACERREVISOR_H_
