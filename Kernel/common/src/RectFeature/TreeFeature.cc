/*
 * Converts, grows, copies and stores two tree-shaped features: erf_TreeFeature, which carries scan
 * fields, and erf_LocalTreeFeature, which carries a patch size beside its root. Both grow through
 * addToRoot. A cascade becomes a tree by filling a fresh object, chaining the stages into it and
 * assigning the result, so an exception while filling leaves the target as it was. Reading a
 * stored tree follows the same pattern. The writers and readers of each class take the fields in
 * one order, so a change to one needs the same change in the other.
 */
#include "Kernel/common/src/RectFeature/TreeFeature.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/RectFeature/CascadeFeature.h"
#include "Kernel/common/src/RectFeature/LocalTreeFeature.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

// The tree of stages: node i holds stage i with its threshold, each the
// upper child of the one before, no marks left.
template <class Tree, class Stages>
void chainStages(Tree& treeA, const Stages& stagesA) {
  // Checked before the first node is made, because the loop reads one threshold for each stage;
  // surplus thresholds are ignored.
  if (stagesA.thrArrE.size() < stagesA.size()) {
    throw ert_RangeError("%s& %s::operator=( const %s& ):\n%i stages but %i "
                         "thresholds",
                         treeA.pid().nameE, treeA.pid().nameE,
                         stagesA.pid().nameE, stagesA.size(),
                         stagesA.thrArrE.size());
  }
  for (int32 i = 0; i < stagesA.size(); ++i) {
    erf_NodeFeature node;
    // The stage index serves as id, which keeps ids distinct; add refuses an id already in the
    // tree.
    node.idE = i;
    // The mark 1 sends the next add to the upper side of this node. With three stages, node 1
    // lands above node 0 and node 2 above node 1; with mark 0 the second add would throw.
    node.pathE = 1;
    node.thresholdE = stagesA.thrArrE[i];
    node.featureRefE = stagesA.stage(i);
    treeA.add(node);
  }
  // The marks were needed only for growing. Left in place, they would make activity judge a marked
  // path instead of averaging the margins.
  treeA.rootE.clearPath();
}

// The root takes the first node; later ones go to its add.
void addToRoot(erf_NodeFeature& rootA, const erf_NodeFeature& nodeA) {
  // A root without a feature counts as an empty tree, so the first node replaces it whole, mark
  // and id included.
  if (rootA.feature() == nullptr) {
    rootA = nodeA;
  } else {
    rootA.add(nodeA);
  }
}

}  // namespace

// ---- erf_TreeFeature

ebs_Object& erf_TreeFeature::operator=(const ebs_Object& objectA) {
  if (objectA.is(erf_TREE_FEATURE_ID)) return assignSame(objectA);
  if (objectA.is(erf_CASCADE_FEATURE_ID)) {
    // Should the cast fail in spite of the matching id, control falls through to cannotConvert.
    if (auto* cascade = dynamic_cast<const erf_CascadeFeature*>(&objectA)) {
      return operator=(*cascade);
    }
  }
  // This throws, which is why no return follows.
  cannotConvert(objectA);
}

erf_TreeFeature& erf_TreeFeature::operator=(const erf_TreeFeature& treeA) {
  if (this == &treeA) return *this;
  assignScanFields(treeA);
  rootE = treeA.rootE;
  return *this;
}

erf_TreeFeature& erf_TreeFeature::operator=(
    const erf_CascadeFeature& cascadeA) {
  erf_TreeFeature out;
  out.refClusterE = cascadeA.refCluster();
  out.refIdArrE = cascadeA.refIdArr();
  out.patchWidthE = cascadeA.patchWidth();
  out.patchHeightE = cascadeA.patchHeight();
  out.preferredScanParamE = cascadeA.preferredScanParam();
  // Comes after the plain fields, but a RangeError here still costs only the local object.
  chainStages(out, cascadeA);
  return *this = out;
}

void erf_TreeFeature::add(const erf_NodeFeature& nodeA) {
  addToRoot(rootE, nodeA);
}

bool erf_TreeFeature::cascade() const {
  // Following upper children is enough: a lower branch anywhere must leave this chain at some
  // node, and that node returns false. A lone root gives true.
  for (const erf_NodeFeature* node = &rootE; node != nullptr;
       node = node->upper()) {
    if (node->lower() != nullptr) return false;
  }
  return true;
}

esm_OutStream& erf_TreeFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "ref cluster = ", refClusterE);
  esm_writeAligned(outA, "ref id arr =  ", refIdArrE);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  esm_writeAligned(outA, "preferred scan param = ", preferredScanParamE);
  return esm_writeAligned(outA, "root = ", rootE);
}

esm_InStream& erf_TreeFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  // Filled first and assigned last, so a stream that breaks off midway does not leave half a tree
  // behind.
  erf_TreeFeature fresh;
  esm_readField(inA, "ref cluster", fresh.refClusterE);
  esm_readField(inA, "ref id arr", fresh.refIdArrE);
  esm_readField(inA, "patch width", fresh.patchWidthE);
  esm_readField(inA, "patch height", fresh.patchHeightE);
  esm_readField(inA, "preferred scan param", fresh.preferredScanParamE);
  esm_readField(inA, "root", fresh.rootE);
  *this = fresh;
  return inA;
}

// ---- erf_LocalTreeFeature

ebs_Object& erf_LocalTreeFeature::operator=(const ebs_Object& objectA) {
  if (objectA.is(erf_LOCAL_TREE_FEATURE_ID)) return assignSame(objectA);
  // Only the local kind of cascade is accepted here; erf_TreeFeature takes the other kind.
  if (objectA.is(erf_LOCAL_CASCADE_FEATURE_ID)) {
    if (auto* cascade =
            dynamic_cast<const erf_LocalCascadeFeature*>(&objectA)) {
      return operator=(*cascade);
    }
  }
  cannotConvert(objectA);
}

erf_LocalTreeFeature& erf_LocalTreeFeature::operator=(
    const erf_LocalTreeFeature& treeA) {
  if (this == &treeA) return *this;
  rootE = treeA.rootE;
  patchWidthE = treeA.patchWidthE;
  patchHeightE = treeA.patchHeightE;
  return *this;
}

erf_LocalTreeFeature& erf_LocalTreeFeature::operator=(
    const erf_LocalCascadeFeature& cascadeA) {
  // Only the patch size and the stages are carried over from the cascade.
  erf_LocalTreeFeature out;
  out.patchWidthE = cascadeA.patchWidthE;
  out.patchHeightE = cascadeA.patchHeightE;
  chainStages(out, cascadeA);
  return *this = out;
}

void erf_LocalTreeFeature::free() {
  patchWidthE = patchHeightE = 0;
  rootE.free();
}

void erf_LocalTreeFeature::add(const erf_NodeFeature& nodeA) {
  addToRoot(rootE, nodeA);
}

esm_OutStream& erf_LocalTreeFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, false);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch height = ", patchHeightE);
  return esm_writeAligned(outA, "root = ", rootE);
}

esm_InStream& erf_LocalTreeFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, false);
  erf_LocalTreeFeature fresh;
  esm_readField(inA, "patch width", fresh.patchWidthE);
  esm_readField(inA, "patch height", fresh.patchHeightE);
  esm_readField(inA, "root", fresh.rootE);
  *this = fresh;
  return inA;
}
