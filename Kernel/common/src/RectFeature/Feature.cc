/*
 * Supplies the default behaviour of the two abstract feature interfaces. Queries, painting and
 * activities throw an error naming the object's own class, found through pid(), so a subclass
 * overrides just what it supports. Converting assignment of both interfaces goes through one
 * template, which checks the source's class before calling the typed assignment.
 */
#include "Kernel/common/src/RectFeature/Feature.h"

#include "Kernel/common/src/Runtime/Error.h"

namespace {

// The interfaces' converting assignment: their own typed one (which copies
// nothing) for an object registered as IdA, else the conversion error.
template <class T, uint32 IdA>
ebs_Object& assignInterface(T& selfA, const ebs_Object& objectA) {
  // The registered id is tested first, then the C++ type; failing either leaves null and leads to
  // the throw.
  const T* other =
      objectA.is(IdA) ? dynamic_cast<const T*>(&objectA) : nullptr;
  if (other != nullptr) return selfA.operator=(*other);
  // The signature names the interface IdA, but the conversion target is the object's own class, so
  // the two names can differ.
  throw ert_Error(
      "ebs_Object& %s::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      ebs_classOf<IdA>().nameE, objectA.pid().nameE, selfA.pid().nameE);
}

}  // namespace

// ---- erf_Feature

ebs_Object& erf_Feature::operator=(const ebs_Object& objectA) {
  return assignInterface<erf_Feature, erf_FEATURE_ID>(*this, objectA);
}

const ebs_ClassId& erf_Feature::pid() const {
  return ebs_classOf<erf_FEATURE_ID>();
}

// Always throws, which is why callers that owe a reference or a number have no return statement.
void erf_Feature::notAvailable(const char* signatureA) const {
  throw ert_Error("%s:\nFunction is not available in %s", signatureA,
                  pid().nameE);
}

const ege_Cluster2D& erf_Feature::refCluster() const {
  notAvailable("const ege_Cluster2D& erf_Feature::refCluster() const");
}

const ebs_IntArr& erf_Feature::refIdArr() const {
  notAvailable("const ebs_IntArr& erf_Feature::refIdArr() const");
}

int32 erf_Feature::patchWidth() const {
  notAvailable("int32 erf_Feature::patchWidth() const");
}

int32 erf_Feature::patchHeight() const {
  notAvailable("int32 erf_Feature::patchHeight() const");
}

void erf_Feature::paint(eim_FloatImage&) const {
  notAvailable("void erf_Feature::paint( eim_FloatImage& ) const");
}

float erf_Feature::activity(const eim_IntImage&, int32, int32, float,
                            uint32) const {
  // This text ends in a line feed of its own.
  throw ert_Error(
      "float erf_Feature::activity( const eim_IntImage& imageA, int32 xA, "
      "int32 yA, float scaleA, uint32 mirrorA ) const:\nFunction is not "
      "available in %s\n",
      pid().nameE);
}

// Builds its text directly, since notAvailable would leave off the closing line feed.
float erf_Feature::activity(const eim_IntImage&, float) const {
  throw ert_Error(
      "float erf_Feature::activity( const eim_IntImage& patchA, float scaleA "
      ") const:\nFunction is not available in %s\n",
      pid().nameE);
}

// ---- erf_ScanFeature

ebs_Object& erf_ScanFeature::operator=(const ebs_Object& objectA) {
  return assignInterface<erf_ScanFeature, erf_SCAN_FEATURE_ID>(*this, objectA);
}

const ebs_ClassId& erf_ScanFeature::pid() const {
  return ebs_classOf<erf_SCAN_FEATURE_ID>();
}

// Replaces the inherited default only to name erf_ScanFeature in the error's signature.
void erf_ScanFeature::paint(eim_FloatImage&) const {
  notAvailable("void erf_ScanFeature::paint( eim_FloatImage& imageA ) const");
}

const erf_ScanParam& erf_ScanFeature::preferredScanParam() const {
  notAvailable(
      "const erf_ScanParam& erf_ScanFeature::preferredScanParam() const");
}
