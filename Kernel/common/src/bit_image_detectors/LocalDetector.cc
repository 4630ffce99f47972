/*
 * Supplies the steps for fitting a reference graph to an image and for keeping the scan nodes and
 * features behind it. In vbf_LocalFit, frame aligns the graphs and moves them into a window; once
 * foundE and actArrE are filled, rejectOutliers marks bad nodes, selectNodes picks the steering
 * nodes, deform bends the graph and returns it to input coordinates, and confidence rates the
 * result. rejectOutliers has to precede selectNodes, which reorders the clusters but not actArrE.
 * vbf_ScanNodes keeps parallel arrays that must stay equally long, and the free functions check
 * object types and keep features aligned with those nodes.
 */
#include "Kernel/common/src/bit_image_detectors/LocalDetector.h"

#include <cmath>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/RawNode.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/Vec.h"

namespace {

const ebs_BitField kAllNodes(egp_RawNode::kAllGroups);

}  // namespace

ebs_FloatArr vbf_LocalDetector::actArr() const {
  throw ert_Error(
      "const ebs_FloatArr& vbf_LocalDetector::actArr() const:\nFunction is "
      "not implemented");
}

// Leaves expectedE and workGraphE in window coordinates and altE as the map from input to window
// coordinates. The input graph is first aligned rigidly to the reference, so that the shape map
// only has to carry the remaining deformation from the reference to the aligned input; nodesA and
// the reference graph then go through that map.
void vbf_LocalFit::frame(const egp_SpatialGraph& inGraphA,
                         const egp_SpatialGraph& refGraphA,
                         const ege_Cluster2D& nodesA, float mxA, float myA,
                         int32& widthA, int32& heightA, const char* signatureA) {
  altE = egp_float2DAlt(inGraphA, refGraphA, ets_RIGID_MIRROR);
  workGraphE = inGraphA;
  workGraphE.transformXY(altE, kAllNodes);
  egp_rbfMap2D(refGraphA, workGraphE, shapeMapE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  expectedE = nodesA;
  expectedE.transform(shapeMapE);
  workGraphE = refGraphA;
  workGraphE.transformXY(shapeMapE, kAllNodes);
  const ets_FloatRect box = expectedE.boundingBox();
  // With nodes from x = 10 to 110 and a margin of 8, min is 2 and w is 116; after the shift the
  // leftmost node lies at x = 8, the margin.
  const ets_Float2DVec min(box.vecMinE.xE - mxA, box.vecMinE.yE - myA);
  const float w = (box.vecMaxE.xE + mxA) - min.xE;
  const float h = (box.vecMaxE.yE + myA) - min.yE;
  // Degenerate input graphs (all nodes on one point) give fits that are no
  // numbers; a window box from them must not size an image.
  if (!(w >= 0 && w <= float(kMaxBoxSide) && h >= 0 && h <= float(kMaxBoxSide) &&
        std::isfinite(min.xE) && std::isfinite(min.yE))) {
    // The condition is a negated conjunction because comparisons with NaN are false: a NaN width
    // or height ends up here as well.
    throw ert_Error("%s:\nthe window box %g x %g is not usable", signatureA,
                    double(w), double(h));
  }
  const ets_Float2DVec shift = ets_Float2DVec() - min;
  expectedE.move(shift);
  workGraphE.moveXY(shift, kAllNodes);
  // The shift is added to altE too, so that its inverse in deform undoes both the alignment and
  // the move into the window.
  altE.vecE = altE.vecE + shift;
  // The fraction is cut off: a width of 116.7 gives 116 columns.
  widthA = int32(w);
  heightA = int32(h);
}

// Keeps the best half of the nodes whatever their activity, and beyond it those with an activity
// of at least 0. Of 7 nodes with 5 non-negative, k runs from 3 to 5; with only 2 non-negative it
// stays at 3 and one negative node is kept. A single negative node gives 0.
int32 vbf_LocalFit::selectNodes() {
  const int32 n = actArrE.size();
  nodeOrderE = actArrE.indexArrSorted(ebs_DESCEND);
  int32 k = n / 2;
  while (k < n && actArrE[nodeOrderE[k]] >= 0) ++k;
  nodeOrderE.size(k, true);
  // Both clusters are cut by the same order, so index i still pairs an expected with a found node.
  // actArrE keeps its old order and from here on has to be read through nodeOrderE.
  selectionE.subCluster(expectedE, nodeOrderE);
  expectedE = selectionE;
  selectionE.subCluster(foundE, nodeOrderE);
  foundE = selectionE;
  return k;
}

// With too few nodes it returns false before changing anything, and workGraphE is then still in
// window coordinates. On true the graph has been bent from the expected to the found positions and
// mapped back to input coordinates.
bool vbf_LocalFit::deform() {
  if (expectedE.size() < kMinSteeringNodes) return false;
  shapeMapE.type(ege_RBF_LINEAR);
  shapeMapE.altType(ets_RIGID_MIRROR);
  shapeMapE.srcCluster(expectedE, true);
  shapeMapE.dstCluster(foundE, true);
  shapeMapE.init();
  // The map is built from window positions, so it has to be applied before altE is undone.
  workGraphE.transformXY(shapeMapE, kAllNodes);
  workGraphE.transformXY(altE.inverted(), kAllNodes);
  return true;
}

// Marks nodes whose found position strays from a rigid placement of the expected ones. The mark is
// an activity of -1, which sorts the node to the end in selectNodes and leaves it out of
// confidence. A distance of 0, below 0 or NaN switches the test off.
void vbf_LocalFit::rejectOutliers(float distanceA) {
  if (!(distanceA > 0)) return;
  const ets_Float2DAlt t = expectedE.alt(foundE, ets_RIGID_MIRROR);
  // Squares are compared, which saves the root: with a distance of 5, a residual of (3, 4) gives
  // 25 and is still accepted.
  const float limit = distanceA * distanceA;
  for (int32 i = 0; i < expectedE.size(); ++i) {
    const ets_Float2DVec d = t * expectedE[i] - foundE[i];
    if (d.xE * d.xE + d.yE * d.yE > limit) actArrE[i] = -1.0f;
  }
}

// Adds the nodes of graphA whose ids workGraphE lacks. Positions are not transformed, so both
// graphs must be in the same coordinates. The ids are collected once beforehand, so a new id that
// occurs twice in graphA is added twice.
void vbf_LocalFit::addMissingNodes(const egp_SpatialGraph& graphA) {
  const ebs_IntArr ids = workGraphE.idArr(egp_RawNode::kAllGroups);
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    if (ids.contains(graphA.id(i))) continue;
    static_cast<ebs_Object&>(workGraphE.addNode()) = graphA.spatialNode(i);
  }
}

// Computes (c - (1 - mean)) / nA from the c non-negative activities: 0.8, 0.6, 0.4 and -1 with nA
// = 4 give (3 - 0.4) / 4 = 0.65. Pass nodeOrderE as orderA after selectNodes, or null to walk
// actArrE directly. nA must not be 0.
float vbf_LocalFit::confidence(const ebs_IntArr* orderA, int32 countA,
                               int32 nA) const {
  int32 c = 0;
  float sum = 0;
  for (int32 i = 0; i < countA; ++i) {
    const float a = actArrE[orderA != nullptr ? (*orderA)[i] : i];
    if (a < 0) {
      // The selection is sorted: nothing non-negative follows.
      if (orderA != nullptr) break;
      continue;
    }
    ++c;
    sum += a;
  }
  // Without any non-negative activity a mean of 1 makes the result 0 and avoids dividing by c.
  const float mean = c > 0 ? sum / float(c) : 1.0f;
  return float((double(float(c)) - (1.0 - double(mean))) / double(nA));
}

void vbf_ScanNodes::writeText(esm_OutStream& outA) const {
  outA.write("nodes = ");
  outA.write(size());
  outA.write('\n');
  for (int32 i = 0; i < size(); ++i) {
    statusE[i].writeBlock(outA);
    outA.write(' ');
    namesE[i].writeBlock(outA);
    outA.write(' ');
    if (withRemarksE) {
      remarksE[i].writeBlock(outA);
      outA.write(' ');
    }
    nodesE[i].write(outA);
    outA.write('\n');
  }
}

// Replaces the whole list and accepts two forms: entries closed by an end marker, or a count
// followed by that many entries. writeText produces the counted one. Whether remarks are expected
// depends on withRemarksE, which must be set beforehand to match the text.
void vbf_ScanNodes::readText(esm_InStream& inA) {
  nodesE.size(0);
  namesE.free();
  statusE.free();
  remarksE.free();
  // Reads the fields in the order of writeText and adds them only once the whole entry is read, so
  // an exception in the middle of an entry does not leave the arrays at different lengths.
  auto readNode = [&] {
    ebs_String status, name, remark;
    ets_Float2DVec position;
    status.readBlock(inA);
    name.readBlock(inA);
    if (withRemarksE) remark.readBlock(inA);
    position.read(inA);
    statusE.add(status);
    namesE.add(name);
    if (withRemarksE) remarksE.add(remark);
    nodesE.add(position);
  };
  if (inA.take("scan nodes:")) {
    while (!inA.take("end_of_nodes")) {
      esm_cws(inA);
      if (inA._eof()) inA.parseError("vbf_ScanNodes: \"end_of_nodes\" is missing");
      readNode();
    }
    return;
  }
  inA.check("nodes =");
  int32 count = 0;
  inA.read(count);
  if (count < 0) inA.parseError("vbf_ScanNodes: negative node count %i", count);
  // Appended one by one: a count the stream cannot hold ends in a read
  // error, not in a huge allocation.
  for (int32 i = 0; i < count; ++i) {
    esm_cws(inA);
    if (inA._eof()) {
      inA.parseError("vbf_ScanNodes: the stream ends before node %i of %i",
                     i + 1, count);
    }
    readNode();
  }
}

// Text holds complete entries, while the binary tail leaves out the positions, which have to be
// stored separately. Binary also puts names before status, the reverse of a text line.
void vbf_ScanNodes::writeTail(esm_OutStream& outA) const {
  if (outA.text()) {
    writeText(outA);
  } else {
    namesE.writeBlock(outA);
    statusE.writeBlock(outA);
    if (withRemarksE) remarksE.writeBlock(outA);
  }
}

void vbf_ScanNodes::readTail(esm_InStream& inA) {
  if (inA.text()) {
    readText(inA);
  } else {
    namesE.readBlock(inA);
    statusE.readBlock(inA);
    if (withRemarksE) remarksE.readBlock(inA);
  }
}

// The binary arrays are read independently of each other and of the positions, so their lengths
// are compared here before code indexes them together. Remarks count only when the list has them.
void vbf_ScanNodes::check(esm_InStream& inA, const char* signatureA) const {
  if (namesE.size() != size() || statusE.size() != size() ||
      (withRemarksE && remarksE.size() != size())) {
    inA.parseError("%s:\n%i nodes with %i names, %i status entries and %i "
                   "remarks",
                   signatureA, size(), namesE.size(), statusE.size(),
                   remarksE.size());
  }
}

// Returns the indices, in ascending order, of the nodes whose status is not "-"; they can go
// straight to keep.
ebs_IntArr vbf_ScanNodes::active() const {
  ebs_IntArr out;
  for (int32 i = 0; i < size(); ++i) {
    if (statusE[i] != ebs_String("-")) out.add(i);
  }
  return out;
}

// Builds the new list beside the old one, so the indices refer to the positions before the call.
// The result follows the order of indicesA and repeats duplicates. Indices are not checked here
// and must lie within the list.
void vbf_ScanNodes::keep(const ebs_IntArr& indicesA) {
  vbf_ScanNodes kept(withRemarksE);
  for (int32 k = 0; k < indicesA.size(); ++k) {
    const int32 i = indicesA[k];
    kept.nodesE.add(nodesE[i]);
    kept.namesE.add(namesE[i]);
    kept.statusE.add(statusE[i]);
    if (withRemarksE) kept.remarksE.add(remarksE[i]);
  }
  *this = kept;
}

void vbf_ScanNodes::append(const vbf_ScanNodes& otherA) {
  // Copied first: otherA may be this list.
  const vbf_ScanNodes other(otherA);
  nodesE.add(other.nodesE);
  namesE.add(other.namesE);
  statusE.add(other.statusE);
  // A list with remarks needs another with remarks here, or the remarks no longer line up with the
  // nodes.
  if (withRemarksE) remarksE.add(other.remarksE);
}

namespace {

const char kPca[] =
    "void vbf_pcaMap( const egp_SpatialGraph& inGraphA, egp_SpatialGraph& "
    "outGraphA ) const";

// Checks the class id before the cast and names the class found in the error. The reference points
// into the set.
template <class T>
const T& pcaMember(const ebs_ObjectSet& setA, int32 idA, uint32 classIdA) {
  const ebs_Object& object = setA.object(idA);
  const T* member = object.is(classIdA) ? dynamic_cast<const T*>(&object) : nullptr;
  if (member == nullptr) {
    throw ert_Error("%s:\nmember %i of the PCA model is a '%s'", kPca, idA,
                    object.pid().nameE);
  }
  return *member;
}

}  // namespace

// Collects the mean graph (member 2), the matrix (515) and the mean vector (516) as pointers into
// the model, which therefore has to outlive the returned struct.
vbf_PcaModel vbf_pcaModel(const ebs_ObjectRef& modelA) {
  const ebs_ObjectSet* model =
      modelA.empty() ? nullptr : dynamic_cast<const ebs_ObjectSet*>(modelA.get());
  if (model == nullptr) {
    throw ert_Error("%s:\nthe PCA model is no object set", kPca);
  }
  vbf_PcaModel out;
  out.meanGraphE = &pcaMember<egp_SpatialGraph>(*model, 2, egp_SPATIAL_GRAPH_ID);
  out.componentsE = &pcaMember<ets_FloatMat>(*model, 515, ets_FLOAT_MAT_ID);
  out.meanVecE = &pcaMember<ets_FloatVec>(*model, 516, ets_FLOAT_VEC_ID);
  return out;
}

void vbf_shapeProjection(const egp_SpatialGraph& meanGraphA,
                         const ets_FloatMat& componentsA,
                         const ets_FloatVec& meanVecA, int32 keepA,
                         const egp_SpatialGraph& inGraphA,
                         egp_SpatialGraph& outGraphA, ege_RBFMap2D& shapeMapA,
                         const char* signatureA) {
  egp_shapeProjection(meanGraphA, componentsA, meanVecA, keepA, inGraphA,
                      outGraphA, shapeMapA, false, signatureA);
}

void vbf_pcaMap(const ebs_ObjectRef& modelA, int32 dimA,
                const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA,
                ege_RBFMap2D& shapeMapA) {
  const vbf_PcaModel model = vbf_pcaModel(modelA);
  vbf_shapeProjection(*model.meanGraphE, *model.componentsE, *model.meanVecE,
                      dimA, inGraphA, outGraphA, shapeMapA, kPca);
}

// Gives null both for a null pointer and for an object of another class, so callers can use it as
// a type test.
const ebs_ObjectCollection* vbf_collectionOf(const ebs_ObjectPtr& ptrA) {
  return ptrA.isNull() ? nullptr : dynamic_cast<const ebs_ObjectCollection*>(ptrA.ptr());
}

const ebs_ObjectCollection* vbf_collectionOf(const ebs_ObjectRef& refA) {
  return vbf_collectionOf(refA.ptr());
}

namespace {

// Element iA of a collection appended to arrA as a clone (empty stays
// empty).
void addClone(ebs_ObjectArr& arrA, const ebs_ObjectCollection& fromA, int32 iA) {
  const ebs_ObjectPtr ptr = fromA.objectPtr(iA);
  ebs_ObjectRef& ref = arrA.add();
  if (!ptr.isNull()) ref = *ptr;
}

// The object array a reference holds, made one from another collection.
ebs_ObjectArr& arrOf(ebs_ObjectRef& refA, const char* signatureA) {
  if (auto* arr = dynamic_cast<ebs_ObjectArr*>(refA.get())) return *arr;
  if (vbf_collectionOf(refA) == nullptr) {
    throw ert_Error("%s:\nthe feature arr holds no object collection", signatureA);
  }
  // The new array takes the place of the old object in refA, so writes through the returned
  // reference reach the caller's features.
  refA = ebs_ObjectArr(*refA.get());
  return dynamic_cast<ebs_ObjectArr&>(*refA.get());
}

}  // namespace

// Element k of the result is feature keepA[k], the same rule as in vbf_ScanNodes::keep, so equal
// indices keep nodes and features aligned. The first element decides the layout: if it is a
// collection, the same selection is made in every level, otherwise the array is taken as flat.
// Indices must not be negative; nA serves only the error text.
ebs_ObjectArr vbf_keptFeatures(const ebs_ObjectCollection& featuresA,
                               const ebs_IntArr& keepA, int32 nA,
                               const char* signatureA) {
  auto keptOf = [&](const ebs_ObjectCollection& levelA) {
    ebs_ObjectArr kept;
    for (int32 k = 0; k < keepA.size(); ++k) {
      if (keepA[k] >= levelA.size()) {
        throw ert_Error("%s:\na feature level holds %i features for %i nodes",
                        signatureA, levelA.size(), nA);
      }
      addClone(kept, levelA, keepA[k]);
    }
    return kept;
  };
  if (featuresA.size() > 0 && vbf_collectionOf(featuresA.objectPtr(0)) != nullptr) {
    ebs_ObjectArr levels;
    for (int32 j = 0; j < featuresA.size(); ++j) {
      const ebs_ObjectCollection* level = vbf_collectionOf(featuresA.objectPtr(j));
      if (level == nullptr) {
        throw ert_Error("%s:\nfeature level %i is no object collection",
                        signatureA, j);
      }
      levels.add(keptOf(*level));
    }
    return levels;
  }
  return keptOf(featuresA);
}

// Stores a feature in the slot of nodeA. A collection is spread over the levels, its element j
// going to level j; any other object goes into a flat array. An empty featureArrA is first created
// in the matching layout. Name and status are set last, so a refused feature does not mark the
// node as finished.
void vbf_insertFeature(ebs_ObjectRef& featureArrA, vbf_ScanNodes& nodesA,
                       int32 nodeA, const ebs_Object& featureA,
                       const ebs_String& nameA, const char* signatureA) {
  const int32 n = nodesA.size();
  if (nodeA < 0 || nodeA >= n) {
    throw ert_RangeError("%s:\nnodeA = %i is no scan node (%i)", signatureA, nodeA, n);
  }
  if (const auto* levels = dynamic_cast<const ebs_ObjectCollection*>(&featureA)) {
    if (featureArrA.empty()) {
      ebs_ObjectArr outer;
      for (int32 j = 0; j < levels->size(); ++j) outer.add(ebs_ObjectArr());
      featureArrA = outer;
    }
    ebs_ObjectArr& outer = arrOf(featureArrA, signatureA);
    // More levels than the feature has are accepted, and the surplus ones are left alone.
    if (outer.size() < levels->size()) {
      throw ert_Error("%s:\n%i feature levels for %i features", signatureA,
                      outer.size(), levels->size());
    }
    for (int32 j = 0; j < levels->size(); ++j) {
      ebs_ObjectArr& level = arrOf(outer.arrPtrE[j], signatureA);
      // A level without entries gets a slot for each scan node, so that nodes can be filled in any
      // order.
      if (level.size() == 0) level.size(n);
      if (nodeA >= level.size()) {
        throw ert_Error("%s:\nlevel %i holds %i features", signatureA, j, level.size());
      }
      const ebs_ObjectPtr ptr = levels->objectPtr(j);
      if (ptr.isNull()) {
        // An empty element clears the slot, so no feature from an earlier insertion stays behind.
        level.arrPtrE[nodeA].free();
      } else {
        level.arrPtrE[nodeA] = *ptr;
      }
    }
  } else {
    if (featureArrA.empty()) {
      ebs_ObjectArr arr;
      arr.size(n);
      featureArrA = arr;
    }
    ebs_ObjectArr& arr = arrOf(featureArrA, signatureA);
    if (nodeA >= arr.size()) {
      throw ert_Error("%s:\nthe feature arr holds %i features", signatureA, arr.size());
    }
    arr.arrPtrE[nodeA] = featureA;
  }
  nodesA.namesE[nodeA] = nameA;
  nodesA.statusE[nodeA] = ebs_String("finished");
}

// Returns feature iA after checking that it exists, is a bit feature and fits the window. Equal
// sizes are accepted: a 24 x 32 feature fits a 24 x 32 window in exactly one position.
const vbf_Feature& vbf_windowFeature(const ebs_ObjectCollection& featuresA,
                                     int32 iA, int32 widthA, int32 heightA,
                                     const char* signatureA) {
  if (iA < 0 || iA >= featuresA.size()) {
    throw ert_Error("%s:\nthere is no feature for scan node %i (%i features)",
                    signatureA, iA, featuresA.size());
  }
  const ebs_ObjectPtr ptr = featuresA.objectPtr(iA);
  const vbf_Feature* feature =
      !ptr.isNull() && ptr->is(vbf_FEATURE_ID) ? dynamic_cast<const vbf_Feature*>(ptr.ptr())
                                               : nullptr;
  if (feature == nullptr) {
    throw ert_Error("%s:\nfeature %i is no bit feature", signatureA, iA);
  }
  if (feature->patchWidth() > widthA || feature->patchHeight() > heightA) {
    throw ert_Error("%s:\nfeature %i (%i x %i) is larger than the window %i x %i",
                    signatureA, iA, feature->patchWidth(), feature->patchHeight(),
                    widthA, heightA);
  }
  return *feature;
}

// An empty reference and an object of another class give the same error. The result refers to the
// object held by refA and must not be used after that object is gone.
const vbf_BitParam& vbf_bitParamOf(const ebs_ObjectRef& refA,
                                   const char* signatureA) {
  const vbf_BitParam* param =
      !refA.empty() && refA.get()->is(vbf_BIT_PARAM_ID)
          ? dynamic_cast<const vbf_BitParam*>(refA.get())
          : nullptr;
  if (param == nullptr) {
    throw ert_Error("%s:\nIncorrect bit parameter attached", signatureA);
  }
  return *param;
}
