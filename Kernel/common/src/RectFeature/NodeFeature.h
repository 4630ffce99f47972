#ifndef KERNEL_COMMON_SRC_RECTFEATURE_NODEFEATURE_H_
#define KERNEL_COMMON_SRC_RECTFEATURE_NODEFEATURE_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/RectFeature/Feature.h"

// A node of a feature tree, standing for its subtree: a feature and a
// threshold; a window whose activity reaches the threshold goes on to the
// upper child, any other to the lower one. A node owns its children.
//
// Path marks (1 upper, -1 lower, 0 none) say where the tree grows (add
// appends at the end of the marked path) and how it is evaluated: along
// marks a window must follow them (1 at the end, -1 when it leaves them);
// from an unmarked node a balanced walk averages the margins of the tests
// passed. Stored form 1.01 (short version header); 1.00 read.
class erf_NodeFeature
    : public ebs_Stored<erf_NodeFeature, erf_NODE_FEATURE_ID, erf_Feature> {
 public:
  ebs_ObjectRef featureRefE;    // any erf_Feature, may be empty
  float thresholdE = 0.0f;      // passed when activity >= threshold
  ebs_ObjectRef upperNodeRefE;  // erf_NodeFeature taken on a pass
  ebs_ObjectRef lowerNodeRefE;  // erf_NodeFeature taken on a fail
  int32 idE = 0;                // unique within a tree
  int32 pathE = 0;              // path mark
  float fprE = 0.0f;            // recorded rates, stored only
  float fnrE = 0.0f;

  erf_NodeFeature() {}
  erf_NodeFeature(const erf_NodeFeature& nodeA)
      : ert_RefCounter(), ebs_Stored() {
    operator=(nodeA);
  }
  explicit erf_NodeFeature(const ebs_Object& objectA) { operator=(objectA); }
  ~erf_NodeFeature() override {}

  using ebs_Stored::operator=;
  erf_Feature& operator=(const erf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  virtual erf_NodeFeature& operator=(const erf_NodeFeature& nodeA);

  // Frees the feature and both children.
  void free() override;
  // The node's feature's; a node without a feature throws ert_Error.
  const ege_Cluster2D& refCluster() const override;
  const ebs_IntArr& refIdArr() const override;
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                 float scaleA) const override;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                 uint32 mirrorA) const override;
  float activity(const eim_IntImage& patchA, float scaleA) const override;

  // The node's feature, or null.
  const erf_Feature* feature() const;
  // The children, or null (a child that is no node throws ert_Error).
  const erf_NodeFeature* upper() const;
  const erf_NodeFeature* lower() const;
  erf_NodeFeature* upper();
  erf_NodeFeature* lower();

  // The number of nodes.
  int32 size() const;
  // The node with that id: this one, then the upper subtree, then the lower
  // one; null when absent.
  const erf_NodeFeature* nodePtr(int32 idA) const;
  erf_NodeFeature* nodePtr(int32 idA);
  int32 maxId() const;
  // Where the marks lead: follows mark 1 to upper and -1 to lower children
  // while they exist.
  const erf_NodeFeature* bud() const;
  erf_NodeFeature* bud();
  // Appends a copy of nodeA (with its subtree) at the bud, as its upper
  // child for mark 1, lower for -1. A known id, or a bud without a mark,
  // throws ert_Error and changes nothing.
  void add(const erf_NodeFeature& nodeA);
  // Every mark of the subtree 0.
  void clearPath();
  // The subtree sideways, one line "(id:count,mark)" a node, upper
  // subtrees above their parent; with pathA, "--> next" where add would
  // append along the marked path.
  void printTree(esm_OutStream& streamA, int32 indentA, bool pathA) const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  template <class Activity>
  float evaluate(Activity activityA) const;
};

#endif  // KERNEL_COMMON_SRC_RECTFEATURE_NODEFEATURE_H_
