/*
 * Builds two by-value forms on top of the process method that concrete creators supply: one
 * returns the vector alone and drops the confidence, the other makes a template object of the
 * class the creator names and lets process fill it.
 */
#include "Kernel/common/src/SdkPlugins/FeatureVectorCreator.h"

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"

ets_FloatVec vcv_FeatureVectorCreator::process(
    const eim_Image& imageA, const egp_SpatialGraph& graphA) const {
  ets_FloatVec vec;
  process(imageA, graphA, vec);
  return vec;
}

ebs_ObjectRef vcv_CueCreator::operator()(const eim_Image& imageA,
                                         const egp_SpatialGraph& graphA,
                                         float scoreA) const {
  const ebs_ClassId& cueClass = cuePid();
  ebs_ObjectRef ref;
  evc_Cue* cue = nullptr;
  // The class id is tested before anything is created, so a class outside the template family
  // leaves cue null and ends in the throw.
  if (cueClass.is(evc_CUE_ID)) cue = dynamic_cast<evc_Cue*>(&ref.create(cueClass));
  if (cue == nullptr) {
    throw ert_Error(
        "ebs_ObjectRef vcv_CueCreator::operator()( const eim_Image& imageA, "
        "const egp_SpatialGraph& graphA, float scoreA ) const:\n'%s' is no "
        "template class",
        cueClass.nameE);
  }
  process(imageA, graphA, scoreA, *cue);
  return ref;
}
