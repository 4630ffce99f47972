#ifndef KERNEL_COMMON_SRC_RECTFEATURE_TREEFEATURE_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_TREEFEATURE_H_

#include "Kernel/common/src/RectFeature/NodeFeature.h"
#include "Kernel/common/src/RectFeature/ScanFields.h"

class erf_CascadeFeature;

// A scan feature whose decision is a tree of node features: all evaluation
// goes to the root. Converts from a cascade feature (one node a stage, a
// chain of upper children without marks). Stored form 1.00.
class erf_TreeFeature
    : public erf_ScanFieldsT<erf_TreeFeature, erf_TREE_FEATURE_ID> {
 public:
  erf_NodeFeature rootE;

  erf_TreeFeature() {}
  erf_TreeFeature(const erf_TreeFeature& treeA)
      : ert_RefCounter(), erf_ScanFieldsT() {
    operator=(treeA);
  }
  explicit erf_TreeFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~erf_TreeFeature() override {}

  using erf_ScanFieldsT::operator=;
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual erf_TreeFeature& operator=(const erf_TreeFeature& treeA);
  erf_TreeFeature& operator=(const erf_CascadeFeature& cascadeA);

  // Empties the reference points and ids, the patch size and the tree; the
  // preferred scan parameters stay.
  void free() override {
    freeScanFields();
    rootE.free();
  }
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                 float scaleA) const override {
    return rootE.activity(imageA, xA, yA, scaleA);
  }
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                 uint32 mirrorA) const override {
    return rootE.activity(imageA, xA, yA, scaleA, mirrorA);
  }
  float activity(const eim_IntImage& patchA, float scaleA) const override {
    return rootE.activity(patchA, scaleA);
  }

  // The root becomes a copy of nodeA while it has no feature; later nodes
  // go to the root's add.
  void add(const erf_NodeFeature& nodeA);
  // True when no node along the upper children has a lower child.
  bool cascade() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
};

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_TREEFEATURE_H_
