#ifndef KERNEL_COMMON_SRC_VISUALCUE_EXTRELATOR_H_
#define KERNEL_COMMON_SRC_VISUALCUE_EXTRELATOR_H_

#include "Kernel/common/src/VisualCue/ExtCue.h"
#include "Kernel/common/src/VisualCue/Relator.h"

// Compares external cues through the caller's function, else through a
// wrapped relator's template similarity, else through the cues themselves
// (evc_sim). It borrows all three; its template sim stays evc_sim whatever
// is set. Stored form: short version header 1.00, no fields.
class evc_ExtRelator
    : public ebs_Stored<evc_ExtRelator, evc_EXT_RELATOR_ID, evc_Relator> {
 public:
  typedef float (*SimFunction)(void* contextA, const void* template1A,
                               const void* template2A);

  SimFunction simFunctionE = nullptr;
  void* contextE = nullptr;
  const evc_Relator* relatorE = nullptr;

  evc_ExtRelator() {}
  evc_ExtRelator(const evc_ExtRelator& relatorA) : ert_RefCounter(), ebs_Stored() {
    operator=(relatorA);
  }
  explicit evc_ExtRelator(const ebs_Object& objectA) { operator=(objectA); }
  ~evc_ExtRelator() override {}
  using ebs_Stored::operator=;

  evc_Relator& operator=(const evc_Relator& relatorA) override {
    operator=(static_cast<const ebs_Object&>(relatorA));
    return *this;
  }
  virtual evc_ExtRelator& operator=(const evc_ExtRelator& relatorA) {
    simFunctionE = relatorA.simFunctionE;
    contextE = relatorA.contextE;
    relatorE = relatorA.relatorE;
    return *this;
  }
  void free() override {}
  bool simIsThreadSafe() const override {
    return relatorE != nullptr && relatorE->simIsThreadSafe();
  }
  // Both cues must be external cues with templates.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::sim;
  uint32 imageStamp(const evc_Cue& cueA) const override;
  uint32 imageStamp(const uint32* arrA, int32 arrSizeA) const override;
  // The relator's test; without a relator ert_Error.
  bool isConsistent(const void* templatePtrA,
                    ebs_String* reportA) const override;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_EXTRELATOR_H_
