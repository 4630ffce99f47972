/*
 * Runs the held creators one after another, joins and optionally maps their vectors, and stores or
 * reads the collection. The consistency check is what permits the unchecked casts in process, so
 * it has to run before them. Reading applies the same check to a copy before this object changes.
 */
#include "Kernel/common/src/SdkPlugins/FvcCatArr.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"
#include "Kernel/common/src/Tensor/Map.h"

vcv_FvcCatArr& vcv_FvcCatArr::operator=(const vcv_FvcCatArr& arrA) {
  if (this == &arrA) return *this;
  arrE = arrA.arrE;
  vecMapE = arrA.vecMapE;
  return *this;
}

float vcv_FvcCatArr::process(const eim_Image& imageA,
                             const egp_SpatialGraph& graphA,
                             ets_FloatVec& vecA) const {
  checkConsistency();
  // Results gather in the work vector and vecA is assigned only after the last step that can fail,
  // which keeps the caller's vector intact on an error.
  joinedE.size(0, false);
  float sum = 0.0f;
  for (int32 i = 0; i < arrE.size(); ++i) {
    const auto& creator =
        static_cast<const vcv_FeatureVectorCreator&>(arrE.object(i));
    sum += creator.process(imageA, graphA, partE);
    const int32 start = joinedE.size();
    // The flag asks for the existing elements to be kept. With parts of 3 and 5 elements, start is
    // 0 and then 3, and the size grows to 3 and then 8.
    joinedE.size(start + partE.size(), true);
    for (int32 k = 0; k < partE.size(); ++k) {
      joinedE.arrPtrE[start + k] = partE.arrPtrE[k];
    }
  }
  if (vecMapE.empty()) {
    vecA = joinedE;
  } else {
    vecA = static_cast<const ets_VectorMap&>(*vecMapE.get()).map(joinedE);
  }
  return arrE.size() > 0 ? sum / static_cast<float>(arrE.size()) : 0.0f;
}

void vcv_FvcCatArr::checkConsistency() const {
  static const char kSig[] = "void vcv_FvcCatArr::checkConsistency() const";
  for (int32 i = 0; i < arrE.size(); ++i) {
    const ebs_Object* element = arrE.arrPtrE[i].get();
    // An empty reference is caught here too and reported as NULL, since it has no class to name.
    if (element == nullptr ||
        dynamic_cast<const vcv_FeatureVectorCreator*>(element) == nullptr) {
      throw ert_Error("%s:\ninvalid fvc object '%s' in arrE[ %i ]\n", kSig,
                      element == nullptr ? "NULL" : element->pid().nameE, i);
    }
  }
  if (!vecMapE.empty() &&
      dynamic_cast<const ets_VectorMap*>(vecMapE.get()) == nullptr) {
    throw ert_Error("%s:\ninvalid vecMapE '%s'", kSig,
                    vecMapE.get()->pid().nameE);
  }
}

esm_OutStream& vcv_FvcCatArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "arr =     ", arrE);
  esm_writeAligned(outA, "vec map = ", vecMapE);
  return outA;
}

esm_InStream& vcv_FvcCatArr::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Starting from a copy keeps the current map when a text stream has no map line.
  vcv_FvcCatArr read(*this);
  esm_readField(inA, "arr", read.arrE);
  if (!inA.text() || inA.take("vec map =")) read.vecMapE.read(inA);
  read.checkConsistency();
  *this = read;
  return inA;
}
