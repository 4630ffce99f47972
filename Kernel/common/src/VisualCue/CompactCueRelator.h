#ifndef KERNEL_COMMON_SRC_VISUALCUE_COMPACTCUERELATOR_H_
#define KERNEL_COMMON_SRC_VISUALCUE_COMPACTCUERELATOR_H_

#include "Kernel/common/src/VisualCue/Functions.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// The relator of compact cues and their templates: the correlation of the
// codes through one of the three similarity maps, clamped to [0, 1].
//
// Stored form, short version header 1.00: "sim map =" and the map's name;
// binary the map as an int32.
class evc_CompactCueRelator
    : public ebs_Stored<evc_CompactCueRelator, evc_COMPACT_CUE_RELATOR_ID,
                        evc_Relator> {
 public:
  evc_SimMapType simMapE = evc_SM_STD_FERMI_SIM;

  evc_CompactCueRelator() {}
  evc_CompactCueRelator(const evc_CompactCueRelator& relatorA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit evc_CompactCueRelator(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~evc_CompactCueRelator() override {}
  using ebs_Stored::operator=;

  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  virtual evc_CompactCueRelator& operator=(const evc_CompactCueRelator& relatorA) {
    simMapE = relatorA.simMapE;
    return *this;
  }

  // cue1A.corrl(cue2A) through the relator's map.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  // The template similarity below with the relator's map.
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  // Two compact templates compared in place. Class ids and check words are
  // not examined (callers test templates first); the format ids must agree.
  // Templates whose size, bits or data do not fit their words are "Corrupt
  // cue data".
  static float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                   int32 arr2SizeA, evc_SimMapType typeA);

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_COMPACTCUERELATOR_H_
