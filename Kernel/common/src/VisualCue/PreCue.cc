/*
 * Supplies the refusals of the pre-cue base and the creator's fixed sequence: make an object of
 * preCueId(), check it, then let createPreCue fill it.
 */
#include "Kernel/common/src/VisualCue/PreCue.h"

#include "Kernel/common/src/Runtime/Error.h"

ebs_Object& evc_PreCue::operator=(const ebs_Object& objectA) {
  if (objectA.is(evc_PRE_CUE_ID)) {
    if (const evc_PreCue* other = dynamic_cast<const evc_PreCue*>(&objectA)) {
      // The base typed assignment copies nothing, so unless a derived class overrides it this only
      // checks the class.
      return operator=(*other);
    }
  }
  throw ert_Error(
      "ebs_Object& evc_PreCue::operator=( const ebs_Object& objectA ) : "
      "cannot convert class '%s&' into '%s&'",
      objectA.pid().nameE, pid().nameE);
}

void evc_PreCue::getGraph(egp_SpatialGraph&) const {
  throw ert_Error("%s:\nFunction is not available in %s",
                  "virtual void evc_PreCue::getGraph( egp_SpatialGraph& graphA "
                  ") const",
                  pid().nameE);
}

ebs_ObjectRef evc_PreCueCreator::preCue(const eim_Image& imageA,
                                        const egp_SpatialGraph& graphA,
                                        int32 idA) const {
  ebs_ObjectRef ref;
  // Points into the object ref owns, so filling it below fills what is returned, and ref releases
  // it if an error is thrown.
  evc_PreCue* made = dynamic_cast<evc_PreCue*>(&ref.create(preCueId()));
  if (made == nullptr) {
    throw ert_Error(
        "virtual ebs_ObjectRef evc_PreCueCreator::preCue( const eim_Image& "
        "imageA, const egp_SpatialGraph& graphA, int32 idA ) const:\n'%s' is "
        "not a pre-cue",
        preCueId().nameE);
  }
  createPreCue(imageA, graphA, idA, *made);
  return ref;
}
