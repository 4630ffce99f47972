#ifndef KERNEL_COMMON_SRC_VISUALCUE_DISPSIMRELATOR_H_
#define KERNEL_COMMON_SRC_VISUALCUE_DISPSIMRELATOR_H_

#include "Kernel/common/src/VisualCue/Relator.h"

// Base of the relators whose similarity of two cues is the one found
// together with a displacement estimate: sim is disp with the displacement
// dropped. No fields; stored as its class header alone.
class evc_DispSimRelator
    : public ebs_Stored<evc_DispSimRelator, evc_DISP_SIM_RELATOR_ID,
                        evc_Relator> {
 public:
  evc_DispSimRelator() {}
  evc_DispSimRelator(const evc_DispSimRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit evc_DispSimRelator(const ebs_Object& objectA) { operator=(objectA); }
  ~evc_DispSimRelator() override {}
  using ebs_Stored::operator=;

  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  // Copies nothing.
  virtual evc_DispSimRelator& operator=(const evc_DispSimRelator&) {
    return *this;
  }

  // disp(cue1A, cue2A, d) with a local d.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_DISPSIMRELATOR_H_
