/*
 * Compares a cue with each member of a collection in order and stores an array relator as a bare
 * version header. The results are gathered in a local array and handed over only at the end, so a
 * member that is no cue leaves the caller's array unchanged.
 */
#include "Kernel/common/src/VisualCue/ArrRelator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

ebs_FloatArr& evc_ArrRelator::sim(const evc_Cue& cueA,
                                  const ebs_ObjectCollection& collectionA,
                                  ebs_FloatArr& simsA) const {
  const int32 n = collectionA.size();
  ebs_FloatArr sims;
  sims.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    const ebs_ObjectPtr object = collectionA.objectPtr(i);
    // An empty slot gives a null pointer here just like an object of another class, so both end in
    // the error below.
    const evc_Cue* other = dynamic_cast<const evc_Cue*>(object.ptr());
    if (other == nullptr) {
      throw ert_Error(
          "ebs_FloatArr& evc_ArrRelator::sim( const evc_Cue& cueA, const "
          "ebs_ObjectCollection& cueArrA, ebs_FloatArr& simArrA ) const:\n"
          "object %i is %s, not a cue",
          i, object.isNull() ? "nothing" : object->pid().nameE);
    }
    sims.arrPtrE[i] = cueA.sim(*other);
  }
  simsA = sims;
  return simsA;
}

esm_OutStream& evc_ArrRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  return outA;
}

esm_InStream& evc_ArrRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  return inA;
}
