#ifndef KERNEL_COMMON_SRC_VISUALCUE_IDCUE_H_
#define KERNEL_COMMON_SRC_VISUALCUE_IDCUE_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/VisualCue/Cue.h"

// A cue labelled with an integer id: format id, similarity, displacement
// and transform are those of the cue it holds (usually a cue collection),
// which it owns. An id cue without a cue refuses them.
//
// Stored form, long version header 1.00: "id =", "cue collection ref ="
// (an object reference, which must hold a cue); binary the int32 id and the
// reference.
class evc_IdCue : public ebs_Stored<evc_IdCue, evc_ID_CUE_ID, evc_Cue> {
 public:
  int32 idE = 0;
  ebs_ObjectRef cueCollectionRefE;

  evc_IdCue() {}
  evc_IdCue(const evc_IdCue& cueA) : ert_RefCounter(), ebs_Stored() {
    operator=(cueA);
  }
  explicit evc_IdCue(const ebs_Object& objectA) { operator=(objectA); }
  ~evc_IdCue() override {}

  // An id cue by the typed assignment; any other cue replaces the held cue
  // by a copy and keeps the id; anything else throws ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  evc_Cue& operator=(const evc_Cue& cueA) override {
    operator=(static_cast<const ebs_Object&>(cueA));
    return *this;
  }
  // The id and a clone of the held cue.
  virtual evc_IdCue& operator=(const evc_IdCue& cueA);

  int32 formatId() const override;
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  float disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const override;
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  // A new default cue of the class in place of the held one.
  evc_Cue& create(const ebs_ClassId& classIdA);
  // The held cue; ert_Error when there is none.
  const evc_Cue& cue(const char* signatureA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_VISUALCUE_IDCUE_H_
