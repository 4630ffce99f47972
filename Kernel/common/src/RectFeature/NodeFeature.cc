/*
 * Evaluates, grows, prints and stores trees of nodes, each with a feature, a threshold and
 * references to two children. The references can hold objects of other classes, so the accessors
 * check the class on every use, and the steps from node to node go through them. One templated
 * walk computes the activity; the public forms differ only in how they call a single feature.
 * Growing and evaluating share the path marks: add appends at the end of the path that evaluation
 * makes a window follow.
 */
#include "Kernel/common/src/RectFeature/NodeFeature.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/RectFeature/DbfSet.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

const char* const kAddSig =
    "void erf_NodeFeature::add( const erf_NodeFeature& nodeA )";

// The node held by a child reference, null for an empty one.
const erf_NodeFeature* childOf(const ebs_ObjectRef& refA) {
  const ebs_Object* object = refA.get();
  if (object == nullptr) return nullptr;
  // An object of another class is an error rather than an absent child, since treating it as
  // absent would silently cut off a subtree.
  auto* node = dynamic_cast<const erf_NodeFeature*>(object);
  if (node == nullptr) {
    throw ert_Error(
        "erf_NodeFeature:\na child of class '%s' is no erf_NodeFeature",
        object->pid().nameE);
  }
  return node;
}

}  // namespace

// The copy constructor and readData both end here, so a field added to the class must be copied
// here too or it is lost on copying and on reading.
erf_NodeFeature& erf_NodeFeature::operator=(const erf_NodeFeature& nodeA) {
  if (this == &nodeA) return *this;
  featureRefE = nodeA.featureRefE;
  thresholdE = nodeA.thresholdE;
  upperNodeRefE = nodeA.upperNodeRefE;
  lowerNodeRefE = nodeA.lowerNodeRefE;
  idE = nodeA.idE;
  pathE = nodeA.pathE;
  fprE = nodeA.fprE;
  fnrE = nodeA.fnrE;
  return *this;
}

// Only the references are released; threshold, id, mark and rates keep their values.
void erf_NodeFeature::free() {
  featureRefE.free();
  upperNodeRefE.free();
  lowerNodeRefE.free();
}

const erf_Feature* erf_NodeFeature::feature() const {
  // An empty reference gives null and leaves the decision to the caller: evaluate accepts the
  // window at such a node, needFeature throws.
  const ebs_Object* object = featureRefE.get();
  if (object == nullptr) return nullptr;
  auto* feature = dynamic_cast<const erf_Feature*>(object);
  if (feature == nullptr) {
    throw ert_Error(
        "const erf_Feature* erf_NodeFeature::feature() const:\nnode %i holds "
        "an object of class '%s', no erf_Feature",
        idE, object->pid().nameE);
  }
  return feature;
}

const erf_NodeFeature* erf_NodeFeature::upper() const {
  return childOf(upperNodeRefE);
}
const erf_NodeFeature* erf_NodeFeature::lower() const {
  return childOf(lowerNodeRefE);
}
erf_NodeFeature* erf_NodeFeature::upper() {
  // The cast only takes back the const added by childOf; the caller already holds this node as
  // non-const.
  return const_cast<erf_NodeFeature*>(childOf(upperNodeRefE));
}
erf_NodeFeature* erf_NodeFeature::lower() {
  return const_cast<erf_NodeFeature*>(childOf(lowerNodeRefE));
}

namespace {

// The node's feature where one is needed.
const erf_Feature& needFeature(const erf_NodeFeature& nodeA,
                               const char* signatureA) {
  // The signature passed in names the public method in the message, since several of them share
  // this check.
  const erf_Feature* feature = nodeA.feature();
  if (feature == nullptr) {
    throw ert_Error("%s:\nnode %i has no feature", signatureA, nodeA.idE);
  }
  return *feature;
}

}  // namespace

// This and the next three methods ask this node's feature alone and no child, so the root's
// feature speaks for the whole tree.
const ege_Cluster2D& erf_NodeFeature::refCluster() const {
  return needFeature(*this, "const ege_Cluster2D& erf_NodeFeature::"
                            "refCluster() const")
      .refCluster();
}

const ebs_IntArr& erf_NodeFeature::refIdArr() const {
  return needFeature(*this, "const ebs_IntArr& erf_NodeFeature::refIdArr() "
                            "const")
      .refIdArr();
}

int32 erf_NodeFeature::patchWidth() const {
  return needFeature(*this, "int32 erf_NodeFeature::patchWidth() const")
      .patchWidth();
}

int32 erf_NodeFeature::patchHeight() const {
  return needFeature(*this, "int32 erf_NodeFeature::patchHeight() const")
      .patchHeight();
}

// Iterative, so deep trees do not deepen the stack.
template <class Activity>
float erf_NodeFeature::evaluate(Activity activityA) const {
  static const char* kSig = "float erf_NodeFeature::activity( ... ) const";
  const erf_NodeFeature* node = this;
  for (;;) {
    const erf_Feature* feature = node->feature();
    // A node without a feature accepts the window. The test comes before the one of the mark, so
    // an empty node just appended at the end of a marked path gives 1 whether it is marked or not.
    if (feature == nullptr) return 1.0f;
    // Leaves before the activity is computed, because the second loop evaluates this same node
    // again from its start.
    if (node->pathE == 0) break;
    float v = activityA(*feature);
    const erf_NodeFeature* next;
    // Reaching the threshold exactly counts as a pass; a NaN activity fails the comparison and is
    // treated as a fail.
    if (node->thresholdE <= v) {
      if (node->pathE == -1) return -1.0f;  // left the marked path
      next = node->upper();
    } else {
      if (node->pathE == 1) return -1.0f;
      next = node->lower();
    }
    // The window followed the marks to their end, the place where add would append the next node.
    if (next == nullptr) return 1.0f;
    node = next;
  }
  // The balanced walk from the unmarked node: the mean margin of the tests
  // passed over the nodes visited, or the margin of the last failed test.
  float sum = 0.0f;
  // Counts all nodes visited, failed ones included, while sum only collects the margins of passed
  // tests.
  int32 depth = 1;
  for (;;) {
    float d = activityA(needFeature(*node, kSig)) - node->thresholdE;
    // Margins 0.5 (pass), -0.2 (fail, on to the lower child) and 0.4 (pass, no upper child) give
    // (0.5 + 0.4) / 3 = 0.3.
    if (d >= 0.0f) {
      const erf_NodeFeature* next = node->upper();
      if (next == nullptr) {
        float r = (sum + d) / float(depth);
        return r < -1.0f ? -1.0f : r;
      }
      sum += d;
      ++depth;
      node = next;
    } else {
      const erf_NodeFeature* next = node->lower();
      // A walk that ends on a fail drops the sum: only this last negative margin counts, cut off
      // at -1.
      if (next == nullptr) return d < -1.0f ? -1.0f : d;
      ++depth;
      node = next;
    }
  }
}

float erf_NodeFeature::activity(const eim_IntImage& imageA, int32 xA,
                                int32 yA, float scaleA) const {
  return evaluate([&](const erf_Feature& featureA) {
    return featureA.activity(imageA, xA, yA, scaleA);
  });
}

float erf_NodeFeature::activity(const eim_IntImage& imageA, int32 xA,
                                int32 yA, float scaleA,
                                uint32 mirrorA) const {
  return evaluate([&](const erf_Feature& featureA) {
    return featureA.activity(imageA, xA, yA, scaleA, mirrorA);
  });
}

float erf_NodeFeature::activity(const eim_IntImage& patchA,
                                float scaleA) const {
  return evaluate([&](const erf_Feature& featureA) {
    return featureA.activity(patchA, scaleA);
  });
}

int32 erf_NodeFeature::size() const {
  const erf_NodeFeature* up = upper();
  const erf_NodeFeature* down = lower();
  // Recursive, as are nodePtr, maxId, clearPath and printTree, so unlike evaluate they use stack
  // in proportion to the depth of the tree.
  return 1 + (up != nullptr ? up->size() : 0) +
         (down != nullptr ? down->size() : 0);
}

const erf_NodeFeature* erf_NodeFeature::nodePtr(int32 idA) const {
  if (idE == idA) return this;
  for (const erf_NodeFeature* child : {upper(), lower()}) {
    if (child == nullptr) continue;
    if (const erf_NodeFeature* found = child->nodePtr(idA)) return found;
  }
  return nullptr;
}

erf_NodeFeature* erf_NodeFeature::nodePtr(int32 idA) {
  return const_cast<erf_NodeFeature*>(
      static_cast<const erf_NodeFeature*>(this)->nodePtr(idA));
}

int32 erf_NodeFeature::maxId() const {
  // Starts from the node's own id rather than 0, so a tree with only negative ids gives the right
  // maximum.
  int32 id = idE;
  for (const erf_NodeFeature* child : {upper(), lower()}) {
    if (child != nullptr) id = std::max(id, child->maxId());
  }
  return id;
}

const erf_NodeFeature* erf_NodeFeature::bud() const {
  const erf_NodeFeature* node = this;
  for (;;) {
    // A mark whose child is absent ends the walk just as mark 0 does; add tells the two cases
    // apart by the mark of the node returned.
    const erf_NodeFeature* next = node->pathE == 1    ? node->upper()
                                  : node->pathE == -1 ? node->lower()
                                                      : nullptr;
    if (next == nullptr) return node;
    node = next;
  }
}

erf_NodeFeature* erf_NodeFeature::bud() {
  return const_cast<erf_NodeFeature*>(
      static_cast<const erf_NodeFeature*>(this)->bud());
}

void erf_NodeFeature::add(const erf_NodeFeature& nodeA) {
  // Checked before anything is changed, as ids must stay unique for nodePtr to find the intended
  // node.
  if (nodePtr(nodeA.idE) != nullptr) {
    throw ert_Error("%s:\nID %i already exists\n", kAddSig, nodeA.idE);
  }
  // The bud has no child on its marked side, otherwise bud would have gone on, so the assignments
  // below never replace a subtree.
  erf_NodeFeature* at = bud();
  if (at->pathE == 1) {
    at->upperNodeRefE = nodeA;
  } else if (at->pathE == -1) {
    at->lowerNodeRefE = nodeA;
  } else {
    throw ert_Error("%s:\npath of bud not set\n", kAddSig);
  }
}

void erf_NodeFeature::clearPath() {
  // Afterwards evaluation starts directly with the balanced walk, and add throws until a mark is
  // set again.
  pathE = 0;
  if (erf_NodeFeature* up = upper()) up->clearPath();
  if (erf_NodeFeature* down = lower()) down->clearPath();
}

void erf_NodeFeature::printTree(esm_OutStream& streamA, int32 indentA,
                                bool pathA) const {
  const std::string next = std::string(size_t(indentA + 4), ' ') + "--> next";
  if (const erf_NodeFeature* up = upper()) {
    // pathA stays true only along the marked side, so "--> next" is printed at most once, and not
    // at all when the path ends at a node with mark 0.
    up->printTree(streamA, indentA + 4, pathA && pathE == 1);
  } else if (pathA && pathE == 1) {
    streamA.write(next.c_str());
    esm_endl(streamA);
  }
  const ebs_Object* object = featureRefE.get();
  int32 count = 0;
  // The count is the size of a comparison set; for any other feature, or none, it stays 0.
  if (object != nullptr && object->is(erf_DBF_SET_ID)) {
    if (auto* set = dynamic_cast<const erf_DbfSet*>(object)) count = set->size();
  }
  char line[64];
  // Three int32 values of at most 11 characters, the punctuation and the terminator need 38 bytes,
  // so the line is never cut. Mark 0 appears as +0.
  std::snprintf(line, sizeof(line), "(%i:%i,%+i)", idE, count, pathE);
  streamA.write(std::string(size_t(indentA), ' ').c_str());
  streamA.write(line);
  esm_endl(streamA);
  if (const erf_NodeFeature* down = lower()) {
    down->printTree(streamA, indentA + 4, pathA && pathE == -1);
  } else if (pathA && pathE == -1) {
    streamA.write(next.c_str());
    esm_endl(streamA);
  }
}

esm_OutStream& erf_NodeFeature::writeData(esm_OutStream& outA) const {
  // The fields must be written in the order in which readData takes them.
  ebs_version(outA, pid(), 101, true);
  esm_writeAligned(outA, "feature ref =       ", featureRefE);
  esm_writeAligned(outA, "threshold =         ", thresholdE);
  esm_writeAligned(outA, "upper node ref = ", upperNodeRefE);
  esm_writeAligned(outA, "lower node ref = ", lowerNodeRefE);
  esm_writeAligned(outA, "id =   ", idE);
  esm_writeAligned(outA, "path = ", pathE);
  esm_writeAligned(outA, "fpr = ", fprE);
  return esm_writeAligned(outA, "fnr = ", fnrE);
}

esm_InStream& erf_NodeFeature::readData(esm_InStream& inA) {
  int32 version = ebs_version(inA, pid(), 101, true);
  // Everything is read into a separate node and assigned at the end, so an exception midway leaves
  // this node unchanged. The rates are preset from this node because form 1.00 does not hold them;
  // they then keep their values.
  erf_NodeFeature fresh;
  fresh.fprE = fprE;
  fresh.fnrE = fnrE;
  esm_readField(inA, "feature ref", fresh.featureRefE);
  esm_readField(inA, "threshold", fresh.thresholdE);
  esm_readField(inA, "upper node ref", fresh.upperNodeRefE);
  esm_readField(inA, "lower node ref", fresh.lowerNodeRefE);
  esm_readField(inA, "id", fresh.idE);
  esm_readField(inA, "path", fresh.pathE);
  if (version >= 101) {
    esm_readField(inA, "fpr", fresh.fprE);
    esm_readField(inA, "fnr", fresh.fnrE);
  }
  // The classes are checked while reading, so that a wrong object is reported with the stream
  // instead of at the first evaluation.
  const ebs_Object* feature = fresh.featureRefE.get();
  if (feature != nullptr && dynamic_cast<const erf_Feature*>(feature) == nullptr) {
    inA.parseError("erf_NodeFeature::read: the feature of class '%s' is no "
                   "erf_Feature",
                   feature->pid().nameE);
  }
  for (const ebs_ObjectRef* child : {&fresh.upperNodeRefE, &fresh.lowerNodeRefE}) {
    const ebs_Object* object = child->get();
    if (object != nullptr &&
        dynamic_cast<const erf_NodeFeature*>(object) == nullptr) {
      inA.parseError("erf_NodeFeature::read: a child of class '%s' is no "
                     "erf_NodeFeature",
                     object->pid().nameE);
    }
  }
  *this = fresh;
  return inA;
}
