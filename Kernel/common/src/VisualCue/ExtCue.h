#ifndef KERNEL_COMMON_SRC_VISUALCUE_EXTCUE_H_
#define KERNEL_COMMON_SRC_VISUALCUE_EXTCUE_H_

#include "Kernel/common/src/VisualCue/Cue.h"

// A flat template in the caller's memory standing in for a cue: the caller
// owns the template, keeps it alive and unchanged while the cue is used, and
// sets the pointer after construction. Copies do not carry the pointer.
// Stored form: short version header 1.00, no fields.
class evc_ExtCue : public ebs_Stored<evc_ExtCue, evc_EXT_CUE_ID, evc_Cue> {
 public:
  const uint32* templatePtrE = nullptr;

  evc_ExtCue() {}
  evc_ExtCue(const evc_ExtCue&) : ert_RefCounter(), ebs_Stored() {}
  explicit evc_ExtCue(const ebs_Object& objectA) { operator=(objectA); }
  ~evc_ExtCue() override {}
  using ebs_Stored::operator=;

  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  // Changes nothing.
  virtual evc_ExtCue& operator=(const evc_ExtCue&) { return *this; }
  void free() override {}
  // evc_sim of the two templates, sizes from their first words. The other
  // cue must be an external cue; both need a template.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;

  // cueA's template; ert_Error naming signatureA when cueA is no external
  // cue or has none.
  static const uint32* templateOf(const evc_Cue& cueA, const char* signatureA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_EXTCUE_H_
