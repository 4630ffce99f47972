#ifndef KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_LOCALDETECTOR_H_
#define KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_LOCALDETECTOR_H_

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/IntArr.h"
#include "Kernel/common/src/Basic/ObjectRef.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/StringList.h"
#include "Kernel/common/src/Geometry/Cluster.h"
#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Mat.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "Kernel/common/src/bit_image_detectors/BitParam.h"
#include "Kernel/common/src/bit_image_detectors/ClassRegistry.h"
#include "Kernel/common/src/bit_image_detectors/Feature.h"

class ebs_ObjectArr;
class ebs_ObjectCollection;
class ebs_ObjectPtr;

// A bit-image landmark detector: takes a grey image and a face graph whose
// nodes sit roughly on the landmarks, and returns the graph moved onto the
// landmarks found, with a confidence. inGraphA and outGraphA may be the
// same object. Any landmark detector equals any other.
class vbf_LocalDetector
    : public ebs_Stored<vbf_LocalDetector, vbf_LOCAL_DETECTOR_ID> {
 public:
  vbf_LocalDetector() {}
  vbf_LocalDetector(const vbf_LocalDetector& detectorA)
      : ert_RefCounter(), ebs_Stored(detectorA) {}
  ~vbf_LocalDetector() override {}

  using ebs_Stored::operator=;
  virtual vbf_LocalDetector& operator=(const vbf_LocalDetector&) { return *this; }
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vbf_LOCAL_DETECTOR_ID);
  }

  // The per-node activities of the last process; the base has none and
  // throws.
  virtual ebs_FloatArr actArr() const;
  virtual float process(const eim_ByteImage& imageA,
                        const egp_SpatialGraph& inGraphA,
                        egp_SpatialGraph& outGraphA) const = 0;
};

// What the scan detectors share: their stored node list and the steps
// around the scan (the frame of the reference graph, the window box, node
// selection, deformation and the PCA shape correction), with the work state
// those steps leave. Not a kernel class: the detectors hold one each.
//
// Fits are rigid with mirroring, radial-basis maps linear over such a fit.
class vbf_LocalFit {
 public:
  // Fewer steering nodes than this leave the input graph as it is (with
  // confidence 0): a rigid-mirror fit is fixed by three points.
  static const int32 kMinSteeringNodes = 3;

  egp_SpatialGraph workGraphE;
  ege_Cluster2D expectedE;
  ege_Cluster2D foundE;
  ege_Cluster2D selectionE;
  eim_ByteImage workImageE;
  ebs_FloatArr actArrE;
  ebs_IntArr nodeOrderE;
  ege_RBFMap2D shapeMapE;
  // Input-image coordinates into the window box.
  ets_Float2DAlt altE;

  // The reference frame, the expected window centres of the scan nodes and
  // the window box (the expected positions' bounding box widened by mxA and
  // myA); everything shifted into the box, whose size (truncated) goes to
  // widthA and heightA. A box that is not finite or wider or higher than
  // kMaxBoxSide pixels throws ert_Error.
  void frame(const egp_SpatialGraph& inGraphA, const egp_SpatialGraph& refGraphA,
             const ege_Cluster2D& nodesA, float mxA, float myA, int32& widthA,
             int32& heightA, const char* signatureA);
  // Node order by falling activity, cut to at least half of the nodes and
  // every node of non-negative activity; expected and found positions
  // become those nodes' in that order. Returns the count k.
  int32 selectNodes();
  // The shape map from the expected to the found positions applied to the
  // work graph, then back into input-image coordinates. False (nothing
  // done) for fewer than kMinSteeringNodes.
  bool deform();
  // Activity -1 for every node farther than distanceA (strictly) from where
  // the rigid-mirror fit of all expected onto all found positions puts it;
  // nothing for a distance that is not positive.
  void rejectOutliers(float distanceA);
  // Copies of the nodes of graphA whose ids the work graph lacks, appended.
  void addMissingNodes(const egp_SpatialGraph& graphA);
  // The statistics of a run: c the count of the activities >= 0 among the
  // first countA of orderA (or of all, in node order, for null), mean their
  // mean (1 without any). Returns (c - (1 - mean)) / n.
  float confidence(const ebs_IntArr* orderA, int32 countA, int32 nA) const;

  static const int32 kMaxBoxSide = 8192;
};

// The stored node list of the scan detectors: expected window centres in
// the reference frame, names and status, one each per scan node, and (for
// detectors whose nodes carry one: withRemarksE) a remark.
struct vbf_ScanNodes {
  ege_Cluster2D nodesE;
  ebs_StringList namesE;
  ebs_StringList statusE;
  ebs_StringList remarksE;
  bool withRemarksE = false;

  vbf_ScanNodes() {}
  explicit vbf_ScanNodes(bool withRemarksA) : withRemarksE(withRemarksA) {}

  int32 size() const { return nodesE.size(); }
  // Text: "nodes = " and the count, then one line per node: status, name
  // (and remark) as kernel strings and the position.
  void writeText(esm_OutStream& outA) const;
  // "nodes =" with a count and that many lines, or "scan nodes:" and lines
  // up to "end_of_nodes".
  void readText(esm_InStream& inA);
  // After the rest of the detector: in text the node lines, in binary the
  // names, the status (and the remark) lists (the nodes cluster comes
  // earlier there).
  void writeTail(esm_OutStream& outA) const;
  void readTail(esm_InStream& inA);
  // List entries of one per node; a stream that breaks it is refused.
  void check(esm_InStream& inA, const char* signatureA) const;
  // Only the nodes whose status is not "-", in order; returns their
  // indices.
  ebs_IntArr active() const;
  // The nodes of indicesA, in that order.
  void keep(const ebs_IntArr& indicesA);
  // otherA's nodes after these.
  void append(const vbf_ScanNodes& otherA);
};

// The collection a reference or a pointer holds; null for none or
// another object.
const ebs_ObjectCollection* vbf_collectionOf(const ebs_ObjectPtr& ptrA);
const ebs_ObjectCollection* vbf_collectionOf(const ebs_ObjectRef& refA);

// The features of the kept nodes (indices into nA nodes), in that order, as
// a new array: set by set (each an array) when the first entry is itself a
// collection, else flat. A set too short for the nodes throws ert_Error.
ebs_ObjectArr vbf_keptFeatures(const ebs_ObjectCollection& featuresA,
                               const ebs_IntArr& keepA, int32 nA,
                               const char* signatureA);

// Stores a trained feature of scan node nodeA in the feature collection
// featureArrA (created when empty): a collection holds one feature per set
// (sets created as needed, empty sets sized to the node count), anything
// else is the node's feature in a flat collection. The node's name becomes
// nameA, its status "finished".
void vbf_insertFeature(ebs_ObjectRef& featureArrA, vbf_ScanNodes& nodesA,
                       int32 nodeA, const ebs_Object& featureA,
                       const ebs_String& nameA, const char* signatureA);

// The best window of the scanner's present region for featureA: its
// activity (the first window wins ties) and, in indexA, its scan index.
// nextA() advances the scanner; the region must hold a window.
template <class ScannerT, class NextFn>
float vbf_bestWindow(const ScannerT& scannerA, const vbf_Feature& featureA,
                     NextFn nextA, int32& indexA) {
  float best = -3.4028235e38f;
  indexA = 0;
  do {
    const float a = featureA.activity(scannerA.patch());
    if (a > best) {
      best = a;
      indexA = scannerA.scanIndex();
    }
  } while (nextA());
  return best;
}

// The members of a PCA shape model (an ebs_ObjectSet holding the mean
// shape graph under id 2, the components as rows of an ets_FloatMat under
// 515 and the mean shape vector under 516). A model of another form throws
// ert_Error.
struct vbf_PcaModel {
  const egp_SpatialGraph* meanGraphE = nullptr;
  const ets_FloatMat* componentsE = nullptr;
  const ets_FloatVec* meanVecE = nullptr;
};
vbf_PcaModel vbf_pcaModel(const ebs_ObjectRef& modelA);

// The shape correction of a principal-component shape model: inGraphA
// aligned (rigid-mirror fit) to the mean graph, every mean-graph node placed
// by the radial-basis map from the mean graph to the aligned input (kept in
// shapeMapA), the coordinates projected onto the first keepA components
// (none for keepA <= 0) and back, and the points returned to the input's
// frame. outGraphA gets exactly the mean graph's nodes. Vectors that are
// not twice the mean graph's node count long throw ert_Error.
void vbf_shapeProjection(const egp_SpatialGraph& meanGraphA,
                         const ets_FloatMat& componentsA,
                         const ets_FloatVec& meanVecA, int32 keepA,
                         const egp_SpatialGraph& inGraphA,
                         egp_SpatialGraph& outGraphA, ege_RBFMap2D& shapeMapA,
                         const char* signatureA);

// vbf_shapeProjection with the model's members, keeping dimA components.
void vbf_pcaMap(const ebs_ObjectRef& modelA, int32 dimA,
                const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA,
                ege_RBFMap2D& shapeMapA);

// Element iA of a feature collection as a bit feature of at most the
// window's size; anything else throws ert_Error.
const vbf_Feature& vbf_windowFeature(const ebs_ObjectCollection& featuresA,
                                     int32 iA, int32 widthA, int32 heightA,
                                     const char* signatureA);
// The referenced object as bit parameters; anything else throws ert_Error.
const vbf_BitParam& vbf_bitParamOf(const ebs_ObjectRef& refA,
                                   const char* signatureA);

#endif  // KERNEL_COMMON_SRC_BIT_IMAGE_DETECTORS_LOCALDETECTOR_H_
