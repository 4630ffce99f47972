#ifndef KERNEL_COMMON_SRC_VISUALCUE_OBJECTCUE_H_
#define KERNEL_COMMON_SRC_VISUALCUE_OBJECTCUE_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// Any kernel object, owned, carried where a cue is expected; it cannot be
// compared. Stored form: short version header 1.00, "obj ref =" and the
// object reference.
class evc_ObjectCue
    : public ebs_Stored<evc_ObjectCue, evc_OBJECT_CUE_ID, evc_Cue> {
 public:
  ebs_ObjectRef objRefE;

  evc_ObjectCue() {}
  evc_ObjectCue(const evc_ObjectCue& cueA) : ert_RefCounter(), ebs_Stored() {
    operator=(cueA);
  }
  explicit evc_ObjectCue(const ebs_Object& objectA) { operator=(objectA); }
  ~evc_ObjectCue() override {}
  using ebs_Stored::operator=;

  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  virtual evc_ObjectCue& operator=(const evc_ObjectCue& cueA) {
    if (&cueA != this) objRefE = cueA.objRefE;
    return *this;
  }
  void free() override {}

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_OBJECTCUE_H_
