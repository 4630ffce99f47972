#ifndef KERNEL_COMMON_SRC_SDKPLUGINS_FVCCATARR_H_
#define KERNEL_COMMON_SRC_SDKPLUGINS_FVCCATARR_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/SdkPlugins/FeatureVectorCreator.h"

// Runs its creators on one face, joins their vectors end to end in array
// order, maps the joined vector when a map is held, and returns the mean of
// the creators' confidences (0 without creators). Stored form 1.00: "arr =
// " and the object array, then "vec map = " and the reference (text streams
// may leave the map line out, which keeps the map). A read that leaves an
// element that is no feature-vector creator, or a map that is no vector
// map, is refused.
class vcv_FvcCatArr
    : public ebs_Stored<vcv_FvcCatArr, vcv_FVC_CAT_ARR_ID,
                        vcv_FeatureVectorCreator> {
 public:
  static constexpr int32 kVersion = 100;
  ebs_ObjectArr arrE;
  ebs_ObjectRef vecMapE;

  vcv_FvcCatArr() {}
  vcv_FvcCatArr(const vcv_FvcCatArr& arrA) : ert_RefCounter(), ebs_Stored() {
    operator=(arrA);
  }
  explicit vcv_FvcCatArr(const ebs_Object& objectA) { operator=(objectA); }
  ~vcv_FvcCatArr() override {}
  using ebs_Stored::operator=;
  vcv_FeatureVectorCreator& operator=(
      const vcv_FeatureVectorCreator& creatorA) override {
    operator=(static_cast<const ebs_Object&>(creatorA));
    return *this;
  }
  // The creators (cloned) and the map; no work vector.
  virtual vcv_FvcCatArr& operator=(const vcv_FvcCatArr& arrA);
  void free() override {}

  using vcv_FeatureVectorCreator::process;
  // Errors of a creator or of the map leave vecA unchanged.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // Every element a feature-vector creator, the map (when held) a vector
  // map; otherwise ert_Error naming the first offender.
  void checkConsistency() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  // Work vectors, kept between calls so that their storage is reused.
  mutable ets_FloatVec partE;
  mutable ets_FloatVec joinedE;
};

#endif  // KERNEL_COMMON_SRC_SDKPLUGINS_FVCCATARR_H_
