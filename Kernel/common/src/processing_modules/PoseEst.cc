/*
 * Finds the scaled rotation that lays a 3D reference graph over the nodes seen in an image, and
 * stores it as the graph's principalMatE. inProcess matches nodes by id, prepares the triangle
 * list once per reference, then lets each usable triangle propose two poses that are scored on the
 * evaluation nodes. Either the best proposal wins or the good ones are averaged; if neither yields
 * a pose, a fit over all matched nodes takes over. The prepared arrays and refE outlive a frame,
 * so code that changes the reference or the triangles must clear initializedE.
 */
#include "Kernel/common/src/processing_modules/PoseEst.h"

#include <cmath>

#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

const char kPoseSig[] = "void epi_PoseEst::inProcess() const: ";
const char kPoseInitSig[] = "void epi_PoseEst::linearRansacInit() const: ";
// Start value of the search for the smallest deviation, and the score of a pose that no node can
// judge.
const float kFloatMax = 3.4028235e38f;

const char kPoseInGraph[] = "in graph id =                    ";
const char kPoseOutGraph[] = "out graph id =                   ";
const char kPoseSelect[] = "select group mask =              ";
const char kPoseEval[] = "evaluation group mask =          ";
const char kPoseMode[] = "pose estimation mode =           ";
const char kPoseRef[] = "reference graph ";
const char kPoseTriangles[] = "triangle arr =                   ";
// Used for reading alone: older stored forms carry this value, new ones do not.
const char kPoseThreshold[] = "trafo threshold =";
const char kPoseMaxDev[] = "maximal average node deviation = ";

bool readable(const ebs_ObjectFRef& refA) {
  return refA.ptr().accessible(4);
}

ets_Float3DVec minus(const ets_Float3DVec& aA, const ets_Float3DVec& bA) {
  return ets_Float3DVec(aA.xE - bA.xE, aA.yE - bA.yE, aA.zE - bA.zE);
}

ets_Float3DVec times(const ets_Float3DMat& mA, const ets_Float3DVec& vA) {
  return ets_Float3DVec(mA.m00E * vA.xE + mA.m01E * vA.yE + mA.m02E * vA.zE,
                        mA.m10E * vA.xE + mA.m11E * vA.yE + mA.m12E * vA.zE,
                        mA.m20E * vA.xE + mA.m21E * vA.yE + mA.m22E * vA.zE);
}

// Plain row times column product aA * bA, so applied to a vector the result acts with bA first and
// then with aA.
ets_Float3DMat times(const ets_Float3DMat& aA, const ets_Float3DMat& bA) {
  const float a[3][3] = {{aA.m00E, aA.m01E, aA.m02E},
                         {aA.m10E, aA.m11E, aA.m12E},
                         {aA.m20E, aA.m21E, aA.m22E}};
  const float b[3][3] = {{bA.m00E, bA.m01E, bA.m02E},
                         {bA.m10E, bA.m11E, bA.m12E},
                         {bA.m20E, bA.m21E, bA.m22E}};
  float c[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      c[r][k] = a[r][0] * b[0][k] + a[r][1] * b[1][k] + a[r][2] * b[2][k];
    }
  }
  return ets_Float3DMat(c[0][0], c[0][1], c[0][2], c[1][0], c[1][1], c[1][2],
                        c[2][0], c[2][1], c[2][2]);
}

// Each column scaled to unit length (a zero column stays zero).
ets_Float3DMat unitColumns(ets_Float3DMat mA) {
  // Pointers into the by-value parameter, so the scaling changes the local copy and the caller's
  // matrix stays as it was.
  float* cols[3][3] = {{&mA.m00E, &mA.m10E, &mA.m20E},
                       {&mA.m01E, &mA.m11E, &mA.m21E},
                       {&mA.m02E, &mA.m12E, &mA.m22E}};
  for (auto& col : cols) {
    const float len =
        std::sqrt(*col[0] * *col[0] + *col[1] * *col[1] + *col[2] * *col[2]);
    if (len > 0) {
      for (float* v : col) *v /= len;
    }
  }
  return mA;
}

}  // namespace

// A maxAvgNodeDevE of 0 selects the single best pose; a positive value switches to averaging. The
// full masks let nodes of any group with a set bit take part.
epi_PoseEst::epi_PoseEst()
    : inGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      outGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      selectGroupBfE(0xFFFFFFFFu),
      modeE(epi_LINEAR_RANSAC),
      evalGroupBfE(0xFFFFFFFFu),
      maxAvgNodeDevE(0.0f) {}

epi_PoseEst& epi_PoseEst::operator=(const epi_PoseEst& moduleA) {
  if (this == &moduleA) return *this;
  inGraphIdE = moduleA.inGraphIdE;
  outGraphIdE = moduleA.outGraphIdE;
  selectGroupBfE = moduleA.selectGroupBfE;
  modeE = moduleA.modeE;
  // Reached only when the two modules differ, as freeing the reference would otherwise destroy the
  // source. The file name is copied in either case, and a graph already loaded is cloned so that
  // the two modules do not share it.
  refGraphRefE.ptr().free();
  refGraphRefE.ptr().file(moduleA.refGraphRefE.ptr().file());
  if (moduleA.refGraphRefE.ptr().loaded()) {
    const ebs_ObjectPtr cloned = moduleA.refGraphRefE.ptr().objectPtr()->clone();
    refGraphRefE.ptr().objectPtr(cloned.ptr());
  }
  triangleArrE = moduleA.triangleArrE;
  evalGroupBfE = moduleA.evalGroupBfE;
  maxAvgNodeDevE = moduleA.maxAvgNodeDevE;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  // The prepared arrays are not copied; the next run builds them from the new reference and
  // triangles.
  initializedE = false;
  return *this;
}

// Compares settings and not prepared data, so a module that has run can equal one that has not. An
// object of another class fails the cast and gives false.
bool epi_PoseEst::operator==(const ebs_Object& objectA) const {
  const auto* other = dynamic_cast<const epi_PoseEst*>(&objectA);
  return other != nullptr && inGraphIdE == other->inGraphIdE &&
         outGraphIdE == other->outGraphIdE &&
         selectGroupBfE == other->selectGroupBfE && modeE == other->modeE &&
         refGraphRefE == other->refGraphRefE &&
         triangleArrE == other->triangleArrE &&
         evalGroupBfE == other->evalGroupBfE &&
         maxAvgNodeDevE == other->maxAvgNodeDevE;
}

void epi_PoseEst::referenceGraphFRef(const ebs_ObjectFRef& refA) {
  refGraphRefE = refA;
  initializedE = false;
  // refE points into the old reference, which may be gone after the assignment.
  refE = nullptr;
}

void epi_PoseEst::triangleArr(const ets_Int3DVecArr& arrA) {
  triangleArrE = arrA;
  initializedE = false;
}

void epi_PoseEst::collectivate() {
  if (!readable(refGraphRefE)) {
    throw ert_Error("void epi_PoseEst::collectivate(): file '%s' not accessible",
                    refGraphRefE.ptr().file().cStr());
  }
  refGraphRefE.ptr().collectivate();
}

void epi_PoseEst::free() {
  initializedE = false;
  refGraphRefE.free();
  triangleArrE.size(0, false);
  frontalEdge1ArrE.clear();
  frontalEdge2ArrE.clear();
  frontalMatArrE.clear();
  nodeLookupE.clear();
  lookupIdsE.clear();
  // refE does not own the graph it points to, so it must not outlive the reference freed above.
  refE = nullptr;
  epi_Module::free();
}

// Works on the input graph itself or on a copy in the main slot; other output ids are refused. The
// order matters: refE must be set before the lookup, which reads its ids, and before init, which
// reads its positions.
void epi_PoseEst::inProcess() const {
  if (!dcrE.contains(inGraphIdE)) {
    throw ert_Error("%sinput graph '%s' not found in data carrier", kPoseSig,
                    epi_name(inGraphIdE));
  }
  // Held for the step: making the output graph may replace another slot.
  const ebs_ObjectPtr inHold =
      dcrE.entries().objectPtr(static_cast<int32>(inGraphIdE));
  egp_Graph& in = dcrE.graph(inGraphIdE);
  if (in.pid().idE == egp_RAW_GRAPH_ID) {
    throw ert_Error("%scannot determine node positions from input RAW graph",
                    kPoseSig);
  }
  if (!in.is(egp_SPATIAL_GRAPH_ID)) {
    throw ert_Error("%sinput graph '%s' is no spatial graph", kPoseSig,
                    epi_name(inGraphIdE));
  }
  auto& graph = static_cast<egp_SpatialGraph&>(in);
  egp_SpatialGraph* out = nullptr;
  if (outGraphIdE == inGraphIdE) {
    out = &graph;
  } else if (outGraphIdE == epi_MAIN_SPATIAL_GRAPH) {
    // Copied before the output slot is made, so the input is complete whatever happens to the
    // slot.
    const egp_SpatialGraph copied(graph);
    out = &static_cast<egp_SpatialGraph&>(
        dcrE.set(outGraphIdE, ebs_classOf<egp_SPATIAL_GRAPH_ID>()));
    *out = copied;
  } else {
    throw ert_Error("%scannot write result to graph object of type '%s'",
                    kPoseSig, epi_name(outGraphIdE));
  }
  if (!readable(refGraphRefE)) {
    throw ert_Error(
        "%sno reference graph specified, or file '%s' not accessible",
        kPoseSig, refGraphRefE.ptr().file().cStr());
  }
  const ebs_Object* ref = refGraphRefE.ptr().get();
  if (ref->pid().idE == egp_RAW_GRAPH_ID) {
    throw ert_Error(
        "%sreference graph is RawGraph, cannot compute node transformation",
        kPoseSig);
  }
  if (!ref->is(egp_SPATIAL_GRAPH_ID)) {
    throw ert_Error("%sreference graph of type '%s' is no spatial graph",
                    kPoseSig, ref->pid().nameE);
  }
  // The reference may have been replaced or reloaded since the last frame; another address means
  // the frontal matrices belong to another graph.
  if (refE != ref) initializedE = false;
  refE = static_cast<const egp_SpatialGraph*>(ref);
  initIndexLookup(*out);
  if (!initializedE) init();
  // Cleared for each frame, or a pose from the frame before would hide that this one found none.
  poseSetE = false;
  if (modeE != epi_LINEAR_RANSAC) {
    throw ert_Error("%scannot process pose estimation mode '%s'", kPoseSig,
                    epi_name(modeE));
  }
  linearRansacProcess(*out);
  // Reached with no usable triangle, with no evaluation node, or when averaging found no pose
  // within the limit.
  if (!poseSetE) computeTransformMat(*out);
  if (!graphicsPtr().isNull()) {
    out->displayPrincipalAxes(0, 0, *graphicsPtr());
  }
}

void epi_PoseEst::init() const {
  // Counted as prepared only once the preparation went through, so that a
  // bad triangle list fails every run instead of falling back silently.
  if (modeE == epi_LINEAR_RANSAC) linearRansacInit();
  initializedE = true;
}

void epi_PoseEst::initIndexLookup(const egp_SpatialGraph& graphA) const {
  const int32 n = refE->numberOfNodes();
  const int32 m = graphA.numberOfNodes();
  // The sizes are compared first, so the loop reads lookupIdsE[j] only where the entry exists.
  bool same = int32(nodeLookupE.size()) == n && int32(lookupIdsE.size()) == m;
  for (int32 j = 0; same && j < m; ++j) same = lookupIdsE[j] == graphA.id(j);
  if (same) return;
  // Rebuilt for every new node-id list: indices of another graph could
  // point past this one's nodes.
  lookupIdsE.resize(m);
  for (int32 j = 0; j < m; ++j) lookupIdsE[j] = graphA.id(j);
  nodeLookupE.assign(n, -1);
  // Maps reference index to graph index by node id: if reference node 2 has id 7 and the graph
  // keeps id 7 at index 5, entry 2 becomes 5. A negative entry means that the node has no partner
  // in this graph.
  for (int32 i = 0; i < n; ++i) nodeLookupE[i] = graphA.index(refE->id(i));
}

// Prepares what does not depend on the frame: for each triangle the matrix that turns it into the
// image plane, and its two edges there. All corner indices are checked before the arrays are
// touched, because both this method and the frame loop use them unchecked.
void epi_PoseEst::linearRansacInit() const {
  const int32 count = triangleArrE.size();
  if (count == 0) {
    throw ert_RangeError(
        "%scannot apply RANSAC algorithm because triangle array is empty",
        kPoseInitSig);
  }
  if (refE == nullptr) {
    throw ert_RangeError(
        "%scannot initialize because reference graph is not accessible",
        kPoseInitSig);
  }
  const int32 nodes = refE->numberOfNodes();
  for (int32 t = 0; t < count; ++t) {
    const ets_Int3DVec& c = triangleArrE[t];
    for (int32 k : {c.xE, c.yE, c.zE}) {
      if (k < 0 || k >= nodes) {
        throw ert_RangeError(
            "%striangle %d names node %d, but the reference graph has %d "
            "nodes",
            kPoseInitSig, t, k, nodes);
      }
    }
  }
  frontalEdge1ArrE.assign(count, ets_Float2DVec());
  frontalEdge2ArrE.assign(count, ets_Float2DVec());
  frontalMatArrE.assign(count, ets_Float3DMat());
  for (int32 t = 0; t < count; ++t) {
    const ets_Int3DVec& c = triangleArrE[t];
    const ets_Float3DVec p0 = refE->position(c.xE);
    const ets_Float3DVec e1 = minus(refE->position(c.yE), p0);
    const ets_Float3DVec e2 = minus(refE->position(c.zE), p0);
    ets_Float3DMat f;
    computeFrontalMatrix(f, e1, e2);
    // For e1 = (0, 0, 2) and e2 = (0, 3, 1) the rows of f are (0, 0, 1), (0, 1, 0) and (-1, 0, 0),
    // so the flat edges are (2, 0) and (1, 3). The third coordinate is 0 up to rounding and is
    // dropped.
    const ets_Float3DVec f1 = times(f, e1), f2 = times(f, e2);
    frontalEdge1ArrE[t] = ets_Float2DVec(f1.xE, f1.yE);
    frontalEdge2ArrE[t] = ets_Float2DVec(f2.xE, f2.yE);
    frontalMatArrE[t] = f;
  }
}

// Builds an orthonormal frame from two edges: the first row points along e1A, the second is the
// part of e2A at right angles to it, and the third is their cross product. Applied to the edges,
// it lays e1A on the x axis and e2A in the xy plane.
void epi_PoseEst::computeFrontalMatrix(ets_Float3DMat& fA,
                                       const ets_Float3DVec& e1A,
                                       const ets_Float3DVec& e2A) {
  ets_Float3DVec u = e1A;
  const float len1 = std::sqrt(u.xE * u.xE + u.yE * u.yE + u.zE * u.zE);
  if (len1 > 0) u = ets_Float3DVec(u.xE / len1, u.yE / len1, u.zE / len1);
  const float d = u.xE * e2A.xE + u.yE * e2A.yE + u.zE * e2A.zE;
  ets_Float3DVec w(e2A.xE - d * u.xE, e2A.yE - d * u.yE, e2A.zE - d * u.zE);
  const double sq = double(w.xE) * w.xE + double(w.yE) * w.yE + double(w.zE) * w.zE;
  // Tests the squared length, so the limit corresponds to a length of 1e-10. Below that the edges
  // span no plane and the division further down would have no meaning.
  if (std::fabs(sq) < 1e-20) {
    throw ert_Error(
        "epi_PosEstCnv::computeFrontalMatrix( ets_Float3DMat&, const "
        "ets_Float3DVec&, const ets_Float3DVec& ): cannot compute "
        "transformation into image plane because vectors are colinear");
  }
  const float len2 = float(std::sqrt(sq));
  w = ets_Float3DVec(w.xE / len2, w.yE / len2, w.zE / len2);
  fA = ets_Float3DMat(u.xE, u.yE, u.zE, w.xE, w.yE, w.zE,
                      u.yE * w.zE - u.zE * w.yE, u.zE * w.xE - u.xE * w.zE,
                      u.xE * w.yE - u.yE * w.xE);
}

bool epi_PoseEst::triangleValid(const ets_Int3DVec& tA,
                                const egp_SpatialGraph& gA) const {
  for (int32 k : {tA.xE, tA.yE, tA.zE}) {
    // A corner counts only if its node has a partner here and belongs to a selected group. The
    // sign is tested first, since a negative index must not reach groupBF.
    const int32 j = nodeLookupE[k];
    if (j < 0 || !gA.groupBF(j).matchesAny(selectGroupBfE)) return false;
  }
  return true;
}

// Gives the second pose that looks the same in the image: the depth is mirrored, while the upper
// left 2x2 block, which places the triangle's corners, stays. Two rows and two columns change sign
// in part, so the determinant keeps its value and the result is still a scaled rotation.
void epi_PoseEst::flipAmbiguousSign(ets_Float3DMat& mA) {
  mA.m02E = -mA.m02E;
  mA.m12E = -mA.m12E;
  mA.m20E = -mA.m20E;
  mA.m21E = -mA.m21E;
}

// Tries each listed triangle in turn, without random sampling. Three corner matches fix the pose
// under parallel projection with scale, up to a mirrored depth, and both variants are scored over
// the evaluation nodes.
void epi_PoseEst::linearRansacProcess(egp_SpatialGraph& outA) const {
  outA.principalMatE.setIdentity();
  // The sums belong to one frame; leftovers would pull the average towards older poses.
  sumScaleE = sumAngle1E = sumAngle2E = sumAngle3E = sumWeightE = 0;
  float best = kFloatMax;
  evalRefE.clear();
  evalSeenE.clear();
  for (int32 i = 0; i < int32(nodeLookupE.size()); ++i) {
    const int32 j = nodeLookupE[i];
    if (j < 0) continue;
    const ebs_BitField bits = outA.groupBF(j);
    // A node must share a bit with both masks to take part in the scoring. The list is gathered
    // once here, so scoring needs no lookups for each pose.
    if (!bits.matchesAny(selectGroupBfE) || !bits.matchesAny(evalGroupBfE)) {
      continue;
    }
    evalRefE.push_back(refE->position(i));
    evalSeenE.emplace_back(outA.position(j).xE, outA.position(j).yE);
  }
  const int32 count = int32(frontalMatArrE.size());
  for (int32 t = 0; t < count; ++t) {
    const ets_Int3DVec& c = triangleArrE[t];
    if (!triangleValid(c, outA)) continue;
    const ets_Float3DVec& r0 = outA.position(nodeLookupE[c.xE]);
    const ets_Float3DVec& r1 = outA.position(nodeLookupE[c.yE]);
    const ets_Float3DVec& r2 = outA.position(nodeLookupE[c.zE]);
    const ets_Float2DVec q0(r0.xE, r0.yE);
    const ets_Float2DVec& a = frontalEdge1ArrE[t];
    const ets_Float2DVec& b = frontalEdge2ArrE[t];
    // The frontal edges are the columns here and the seen edges are the columns of dm, so l = dm *
    // inv carries the flat triangle onto the seen one.
    ets_Float2DMat inv(a.xE, b.xE, a.yE, b.yE);
    inv.invert();
    const ets_Float2DMat dm(r1.xE - r0.xE, r2.xE - r0.xE, r1.yE - r0.yE,
                            r2.yE - r0.yE);
    const ets_Float2DMat l = dm * inv;
    // The third row (c0, c1) must make the first two columns of a scaled rotation perpendicular
    // and equally long: c0 * c1 = -h and c0 * c0 - c1 * c1 = j. Eliminating c1 gives a quadratic
    // in c0 * c0, whose non-negative root is tau. For l with rows (1, 1) and (0, 1), h = 1, j = 1
    // and tau = 1.618, so c0 = 1.272 and c1 = -0.786, and both squared column lengths are 2.618.
    const float h = l.m00E * l.m01E + l.m10E * l.m11E;
    const float j = (l.m01E * l.m01E + l.m11E * l.m11E) -
                    (l.m00E * l.m00E + l.m10E * l.m10E);
    const double tau =
        0.5 * (double(j) + std::sqrt(double(j) * j + 4.0 * double(h) * h));
    const float c0 = float(tau) >= 0 ? float(std::sqrt(tau)) : 0.0f;
    float c1;
    // With c0 = 0 the division is not possible and c1 follows from the lengths alone. For l =
    // diag(2, 1), j = -3 and c1 = 1.732, which brings the second column up to the length 2 of the
    // first.
    if (std::fabs(c0) < 1e-20f) {
      c1 = j <= 0 ? std::sqrt(-j) : 0.0f;
    } else {
      c1 = -h / c0;
    }
    const float s = std::sqrt(l.m00E * l.m00E + l.m10E * l.m10E + c0 * c0);
    // s is the common column length, that is the scale. The third column is the cross product of
    // the first two divided by s, which gives it the same length.
    ets_Float3DMat sm(l.m00E, l.m01E, (l.m10E * c1 - c0 * l.m11E) / s,  //
                      l.m10E, l.m11E, (l.m01E * c0 - l.m00E * c1) / s,  //
                      c0, c1, l.det() / s);
    // Both depths fit the three corners equally well, so the remaining nodes have to decide. The
    // second pass flips sm itself, so the order of the passes matters.
    for (int32 mirrored = 0; mirrored < 2; ++mirrored) {
      if (mirrored == 1) flipAmbiguousSign(sm);
      // The frontal matrix acts first and turns the reference triangle flat, then sm takes it to
      // its seen pose. As the frontal matrix is a rotation, the columns of tm keep the length s.
      const ets_Float3DMat tm = times(sm, frontalMatArrE[t]);
      const float dev =
          avgNodeDeviation(outA, tm, refE->position(c.xE), q0);
      if (maxAvgNodeDevE <= 0) {
        // The strict comparison keeps the earlier of two equal poses and never accepts kFloatMax,
        // the score without evaluation nodes.
        if (dev < best) {
          outA.principalMatE = tm;
          best = dev;
          poseSetE = true;
        }
      } else {
        // The scale goes in separately as s, so the matrix is reduced to its rotation before
        // angles are taken from it.
        accumulateTrafo(unitColumns(tm), s, dev);
      }
    }
  }
  if (maxAvgNodeDevE > 0) computeAvgTrafo(outA.principalMatE);
}

// Root of the mean squared image distance, not a plain mean: two nodes that are 3 and 4 off give
// sqrt(25 / 2) = 3.54. Each reference node is taken relative to the triangle's first corner,
// transformed and moved to where that corner was seen. The third row of the matrix plays no part,
// as depth is not compared.
float epi_PoseEst::avgNodeDeviation(const egp_SpatialGraph& /*gA*/,
                                    const ets_Float3DMat& tA,
                                    const ets_Float3DVec& p0A,
                                    const ets_Float2DVec& q0A) const {
  // Scored over the evaluation nodes gathered for this frame.
  float sum = 0;
  const size_t count = evalRefE.size();
  for (size_t k = 0; k < count; ++k) {
    const ets_Float3DVec& p = evalRefE[k];
    const float ox = p.xE - p0A.xE, oy = p.yE - p0A.yE, oz = p.zE - p0A.zE;
    const double dx =
        double(q0A.xE + (tA.m00E * ox + tA.m01E * oy + tA.m02E * oz)) -
        evalSeenE[k].xE;
    const double dy =
        double(q0A.yE + (tA.m10E * ox + tA.m11E * oy + tA.m12E * oz)) -
        evalSeenE[k].yE;
    sum = float(sum + (dx * dx + dy * dy));
  }
  return count == 0 ? kFloatMax : std::sqrt(sum / float(count));
}

void epi_PoseEst::accumulateTrafo(const ets_Float3DMat& nA, float sA,
                                  float devA) const {
  if (devA > maxAvgNodeDevE) return;
  float a, b, c;
  extractAngles(nA, a, b, c);
  // The weight falls from the square of the limit to 0 at the limit: with a limit of 5, a
  // deviation of 2 weighs 9 and one of 5 weighs nothing.
  const float w = (maxAvgNodeDevE - devA) * (maxAvgNodeDevE - devA);
  sumScaleE += w * sA;
  sumAngle1E += w * a;
  sumAngle2E += w * b;
  sumAngle3E += w * c;
  sumWeightE += w;
}

// Reads the angles of a rotation composed as z turn by aA, y turn by bA and x turn by cA, with the
// x turn applied first. computeAvgTrafo multiplies in the same order, so the two must be changed
// together.
void epi_PoseEst::extractAngles(const ets_Float3DMat& mA, float& aA, float& bA,
                                float& cA) {
  if (std::fabs(mA.m21E) < 1e-20f && std::fabs(mA.m22E) < 1e-20f) {
    aA = 0;
    bA = 1.5707964f;
    cA = float(std::atan2(double(mA.m01E), double(mA.m11E)));
    return;
  }
  aA = float(std::atan2(double(mA.m10E), double(mA.m00E)));
  bA = float(std::atan2(-double(mA.m20E),
                        std::sqrt(double(mA.m00E) * mA.m00E +
                                  double(mA.m10E) * mA.m10E)));
  cA = float(std::atan2(double(mA.m21E), double(mA.m22E)));
}

void epi_PoseEst::computeAvgTrafo(ets_Float3DMat& mA) const {
  // No pose came within the limit, or all weights were 0. poseSetE stays false, which makes
  // inProcess fall back to the fit over the matched nodes.
  if (sumWeightE == 0) return;
  // Scale and angles are averaged with the same weights: scale 2 with weight 9 and scale 3 with
  // weight 1 give 21 / 10 = 2.1.
  const float s = sumScaleE / sumWeightE;
  const float al = sumAngle1E / sumWeightE, be = sumAngle2E / sumWeightE,
              ga = sumAngle3E / sumWeightE;
  const float ca = float(std::cos(double(al))), sa = float(std::sin(double(al)));
  const float cb = float(std::cos(double(be))), sb = float(std::sin(double(be)));
  const float cg = float(std::cos(double(ga))), sg = float(std::sin(double(ga)));
  mA = ets_Float3DMat(s * ca * cb, s * (ca * sb * sg - sa * cg),
                      s * (ca * sb * cg + sa * sg),  //
                      s * sa * cb, s * (sa * sb * sg + ca * cg),
                      s * (sa * sb * cg - ca * sg),  //
                      -s * sb, s * cb * sg, s * cb * cg);
  poseSetE = true;
}

// Fallback that uses all matched nodes at once and looks at neither the group masks nor the
// triangles.
void epi_PoseEst::computeTransformMat(egp_SpatialGraph& outA) const {
  const int32 n = int32(nodeLookupE.size());
  int32 matched = 0;
  // Counted first, because the arrays get their final size before they are filled.
  for (int32 i = 0; i < n; ++i) matched += nodeLookupE[i] >= 0 ? 1 : 0;
  ets_Float3DVecArr from, to;
  from.size(matched, false);
  to.size(matched, false);
  int32 k = 0;
  for (int32 i = 0; i < n; ++i) {
    const int32 j = nodeLookupE[i];
    if (j < 0) continue;
    from[k] = refE->position(i);
    to[k] = outA.position(j);
    // The depth is cleared so that only the seen x and y enter the fit.
    to[k].zE = 0;
    ++k;
  }
  outA.principalMatE = egp_transformMat(from, to, true);
  poseSetE = true;
}

// The version goes before the fields because readData chooses its layout by it. The order of the
// fields must match the one there.
esm_OutStream& epi_PoseEst::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  if (outA.text()) outA.write("epi_PoseEst version =            ");
  ebs_Version(kVersion).write(outA);
  if (outA.text()) outA.write("\n");
  epi_cnv::put(outA, kPoseInGraph, inGraphIdE);
  epi_cnv::put(outA, kPoseOutGraph, outGraphIdE);
  epi_cnv::put(outA, kPoseSelect, selectGroupBfE);
  epi_cnv::put(outA, kPoseEval, evalGroupBfE);
  epi_cnv::put(outA, kPoseMode, modeE);
  epi_cnv::put(outA, kPoseRef, refGraphRefE);
  epi_cnv::put(outA, kPoseTriangles, triangleArrE);
  epi_cnv::put(outA, kPoseMaxDev, maxAvgNodeDevE);
  epi_cnv::putEnd(outA, pid());
  return outA;
}

esm_InStream& epi_PoseEst::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  const int32 version = epi_cnv::getVersion(inA, pid(), kVersion);
  epi_cnv::get(inA, kPoseInGraph, inGraphIdE);
  epi_cnv::get(inA, kPoseOutGraph, outGraphIdE);
  epi_cnv::get(inA, kPoseSelect, selectGroupBfE);
  epi_cnv::get(inA, kPoseEval, evalGroupBfE);
  epi_cnv::get(inA, kPoseMode, modeE);
  // Versions below 201 hold the reference in the older pointer form, which is read into a separate
  // pointer and then moved into the reference.
  if (version >= 201) {
    epi_cnv::get(inA, kPoseRef, refGraphRefE);
  } else {
    if (inA.text()) inA.check("reference graph");
    ebs_ObjectFRPtr read;
    ebs_read_deprecated(inA, read);
    refGraphRefE.ptr() = read;
  }
  epi_cnv::get(inA, kPoseTriangles, triangleArrE);
  // Up to version 201 a threshold follows the triangles. Nothing uses it any more, but it must be
  // read to bring the stream to the next field.
  if (version <= 201) {
    float dropped = 0;
    epi_cnv::get(inA, kPoseThreshold, dropped);
  }
  epi_cnv::get(inA, kPoseMaxDev, maxAvgNodeDevE);
  epi_cnv::getEnd(inA);
  // New settings make the prepared triangles and the pointer into the old reference stale, so the
  // next run prepares again.
  initializedE = false;
  refE = nullptr;
  return inA;
}
