#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_BRANCH_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_BRANCH_H_

#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/LocalFeature/Feature.h"

// One node of a decision tree of cascades: the running activity grows by
// the activity of its own (eval) feature; at or above thr the walk goes on
// in pos, below it in neg, and a missing child ends it with that side's
// status (0 or -1); the confidence is the running activity. Paths name
// children from the node down, 0 for pos and anything else for neg; the
// navigation (leaf, path atoms, structure) takes every child for a branch
// and refuses, naming its class, any other object.
//
// Stored form, short version header 1.00: "eval =", "thr =", "pos =", "neg
// =" (the references hold their subtrees); binary in the same order.
class vlf_Branch : public ebs_Stored<vlf_Branch, vlf_BRANCH_ID, vlf_Feature> {
 public:
  ebs_ObjectRef evalE;  // a vlf_Feature
  float thrE = 0.0f;
  ebs_ObjectRef posE;  // a vlf_Branch, or empty
  ebs_ObjectRef negE;  // a vlf_Branch, or empty

  vlf_Branch() {}
  vlf_Branch(const vlf_Branch&) = default;
  explicit vlf_Branch(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_Branch() override {}
  using ebs_Stored::operator=;
  vlf_Feature& operator=(const vlf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  virtual vlf_Branch& operator=(const vlf_Branch& branchA) = default;

  // The eval feature's; a branch without one throws.
  const vlf_Specs& specs() const override;
  using vlf_Feature::specs;
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  float activity(const vlf_Patch& patchA) const override;
  int32 evaluate(const vlf_Patch& patchA,
                 vlf_Opinion& opinionA) const override;
  using vlf_Feature::evaluate;
  // The eval feature, then pos, then neg.
  void roll(float angleA) override;
  void mirror(float angleA) override;

  // The reference the path ends in (its last element picks pos or neg of
  // the branch reached; it may be empty).
  const ebs_ObjectRef& leaf(const int32* pathA, int32 sizeA) const;
  ebs_ObjectRef& leaf(const int32* pathA, int32 sizeA);
  // The atoms of the eval features of the sizeA + 1 branches of the path.
  int32 atoms(const int32* pathA, int32 sizeA) const;
  using vlf_Feature::atoms;
  // One letter per feature (R, Q, W for the compact rectangle, quad and
  // wave cascades, O for others, X for none), pos children after "-" on the
  // same line, neg children below a "|" line.
  ebs_String structure() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  // The eval feature, or null when there is none.
  const vlf_Feature* evalFeature() const;
};

// A decision tree of cascades: its root branch and the pose records of the
// whole tree. Without a root it evaluates to 0 and rolls nothing.
//
// Stored form, short version header 1.00: "root =", "specs ="; binary in
// the same order.
class vlf_Tree : public ebs_Stored<vlf_Tree, vlf_TREE_ID, vlf_Feature> {
 public:
  ebs_ObjectRef rootE;  // a vlf_Branch, or empty
  vlf_Specs specsE;

  vlf_Tree() {}
  vlf_Tree(const vlf_Tree& treeA) : ert_RefCounter(), ebs_Stored() {
    operator=(treeA);
  }
  explicit vlf_Tree(const ebs_Object& objectA) { operator=(objectA); }
  ~vlf_Tree() override {}
  using ebs_Stored::operator=;
  vlf_Feature& operator=(const vlf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  // The root (cloned) and the specs; never the working opinion.
  virtual vlf_Tree& operator=(const vlf_Tree& treeA);

  int32 activeStages() const override { return -1; }
  using vlf_Feature::activeStages;
  const vlf_Specs& specs() const override { return specsE; }
  void specs(const vlf_Specs& specsA) override { specsE = specsA; }
  // The root's; a tree without one throws.
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  float activity(const vlf_Patch& patchA) const override;
  int32 evaluate(const vlf_Patch& patchA,
                 vlf_Opinion& opinionA) const override;
  int32 evaluate(const vlf_Patch& patchA) const override;
  using vlf_Feature::evaluate;
  void roll(float angleA) override;
  void mirror(float angleA) override;
  ebs_String structure() const;

  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

 private:
  const vlf_Branch* root(const char* signatureA) const;

  mutable vlf_Opinion workE;  // scratch of evaluate(patch) and activity
};

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_BRANCH_H_
