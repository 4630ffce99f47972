#ifndef KERNEL_COMMON_SRC_RECTFEATURE_LOCALFEATURESET_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_LOCALFEATURESET_H_

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/RectFeature/Feature.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"

// The local detectors of one object model: a reference graph and one entry
// per local feature (an ebs_ObjectSet: key 0 the feature, key 1 an array of
// position, range and step, key 2 the tag). Stored form 1.02 (short
// version header); the older parallel layouts 1.00 and 1.01 are read and
// turned into entries. Reading starts the graph module, whose graphs the
// reference holds.
class erf_LocalFeatureSet
    : public ebs_Stored<erf_LocalFeatureSet, erf_LOCAL_FEATURE_SET_ID> {
 public:
  ebs_ObjectRef refGraphRefE;
  ebs_ObjectList localListE;

  erf_LocalFeatureSet() {}
  erf_LocalFeatureSet(const erf_LocalFeatureSet& setA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(setA);
  }
  explicit erf_LocalFeatureSet(const ebs_Object& objectA) {
    operator=(objectA);
  }
  ~erf_LocalFeatureSet() override {}

  using ebs_Stored::operator=;
  virtual erf_LocalFeatureSet& operator=(const erf_LocalFeatureSet& setA);
  // True for any object registered as a local feature set.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(erf_LOCAL_FEATURE_SET_ID);
  }
  void free() override;

  // A new entry: the tag, a copy of the feature, and position, range and
  // step.
  static ebs_ObjectSet convert(const erf_Feature& featureA,
                               const ets_Float3DVec& posA,
                               const ets_Float3DVec& rngA,
                               const ets_Float3DVec& stpA, const char* tagA);
  void add(const erf_Feature& featureA, const ets_Float3DVec& posA,
           const ets_Float3DVec& rngA, const ets_Float3DVec& stpA,
           const char* tagA);
  void add(const ebs_ObjectSet& entryA);
  int32 size() const { return localListE.size(); }

  // An index outside the list, or an entry without the key (or holding
  // something else under it), throws ert_RangeError.
  const erf_Feature& feature(int32 indexA) const;
  const ets_Float3DVec& pos(int32 indexA) const;
  const ebs_String& tag(int32 indexA) const;
  // The positions' x and y, one point an entry.
  void getCluster(ege_Cluster2D& clusterA) const;
  ege_Cluster2D cluster() const;

  // For each entry: a line break, the tag, ":" and a line break, then its
  // tree (a local tree, or a local cascade turned into one); other features
  // print nothing. Ends with a line end.
  void printStructure(esm_OutStream& streamA) const;
  // Entry i as a text object stream in dirA/Node%02i.txt (dirA is made with
  // mode 0750).
  void writeNodes(const char* dirA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  const ebs_Object& entryObject(int32 indexA, int32 keyA,
                                const char* signatureA) const;
};

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_LOCALFEATURESET_H_
