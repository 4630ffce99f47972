/*
 * Converts between pose angles and rotation matrices, converts box vectors, thins out or clusters
 * overlapping detections, and merges landmark graphs. The public pose functions check the
 * convention and then share two helpers, rotation and angles, which must stay inverse to each
 * other: a changed sign or element in one needs the same change in the other. Overlap removal and
 * clustering rest on the same box test; removal edits the caller's parallel arrays in place, while
 * clustering leaves boxes and activities alone and permutes an index array. Length checks run
 * before the arrays are changed.
 */
#include "Kernel/common/src/detector_interfaces/Functions.h"

#include <cmath>
#include <vector>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/detector_interfaces/OverlapRemoval.h"

namespace {

const double kPi = 3.141592653589793;
const double kDegree = kPi / 180.0;

// An enum with a fixed underlying type can hold other int32 values through a cast, and the helpers
// would treat those as convention 1. Callers pass their own signature so the message names the
// public function.
void checkConvention(vde_EulerConvention conventionA, const char* signatureA) {
  if (conventionA != 0 && conventionA != 1) {
    throw ert_Error("%s:\nunhandled convention '%i'", signatureA,
                    static_cast<int32>(conventionA));
  }
}

// The pose rotation times scaleA, each element rounded to float once.
ets_Float3DMat rotation(const ets_Float3DVec& poseA, int32 conventionA,
                        double scaleA) {
  double a = poseA.xE * kDegree;
  double b = poseA.yE * kDegree;
  const double c = poseA.zE * kDegree;
  // A tilt of 90° becomes 89.991°, so the cosine is small but clearly not zero. The cosine is
  // compared with its sign, so a tilt of 120° shrinks too, to 119.988°.
  if (std::cos(a) < 0.0001) a *= 0.9999;
  // Near +90° and -90° the factor pushes the pan away from the singular angle on the side it is
  // already on: 90° becomes 89.991°, while 90.001°, whose cosine is negative, becomes about
  // 90.01°.
  if (std::fabs(std::cos(b)) < 0.0001) b *= std::cos(b) < 0 ? 1.0001 : 0.9999;
  const double sa = std::sin(a), ca = std::cos(a);
  const double sb = std::sin(b), cb = std::cos(b);
  const double sc = std::sin(c), cc = std::cos(c);
  double m[9];
  if (conventionA == 0) {
    // Row by row. The last row depends on tilt and pan only, and the first column on pan and roll
    // only; angles relies on this to separate the three.
    const double r[9] = {cb * cc,  sa * sb * cc - ca * sc, -ca * sb * cc - sa * sc,
                         cb * sc,  ca * cc + sa * sb * sc, sa * cc - ca * sb * sc,
                         sb,       -sa * cb,               ca * cb};
    for (int i = 0; i < 9; ++i) m[i] = r[i];
  } else {
    // Here m21 depends on the tilt alone, and m01 and m11 share the factor ca, so angles reads the
    // roll from the second column instead of the first.
    const double r[9] = {cb * cc - sa * sb * sc, -ca * sc, -sb * cc - sa * cb * sc,
                         cb * sc + sa * sb * cc, ca * cc,  sa * cb * cc - sb * sc,
                         ca * sb,                -sa,      ca * cb};
    for (int i = 0; i < 9; ++i) m[i] = r[i];
  }
  for (double& v : m) v *= scaleA;
  return ets_Float3DMat(float(m[0]), float(m[1]), float(m[2]), float(m[3]),
                        float(m[4]), float(m[5]), float(m[6]), float(m[7]),
                        float(m[8]));
}

float degrees(double radiansA) { return float(radiansA * 180.0 / kPi); }

// The angles of a (possibly scaled) rotation. Off the singular cases the
// fixed formulas; they also hold while m22 alone vanishes, as long as the
// remaining column or row part does not. In gimbal lock the roll is 0 and
// the free angle takes the sum or difference that the matrix fixes.
ets_Float3DVec angles(const ets_Float3DMat& mA, int32 conventionA) {
  // The quotients inside atan2 cancel a common positive scale, so a scaled rotation gives the same
  // angles as the pure one.
  const double m00 = mA.m00E, m01 = mA.m01E, m10 = mA.m10E, m11 = mA.m11E;
  const double m20 = mA.m20E, m21 = mA.m21E, m22 = mA.m22E;
  const bool regular = std::fabs(m22) > 1e-10;
  if (conventionA == 0) {
    if (regular || m21 * m21 + m22 * m22 > 1e-10) {
      // Two angle triples describe the same rotation; the sign of m22 selects the one with the
      // tilt within ±90° and leaves the pan the full circle. For pan 180° with no tilt or roll,
      // m00 and m22 are -1, so g = -1: tilt and roll come out as 0 and the pan as 180°, not as a
      // half turn of the other two.
      const double g = m22 >= 0 ? 1.0 : -1.0;
      return ets_Float3DVec(
          degrees(std::atan2(-m21 * g, m22 * g)),
          degrees(std::atan2(m20, g * std::sqrt(m21 * m21 + m22 * m22))),
          degrees(std::atan2(m10 * g, m00 * g)));
    }
    // Pan ±90°: the first row pair holds sin and cos of tilt - roll (pan
    // +90°) or of tilt + roll (pan -90°).
    const double tilt =
        m20 >= 0 ? std::atan2(m01, m11) : std::atan2(-m01, m11);
    // With a second argument of 0, atan2 returns +90° or -90° by the sign of m20. For an all-zero
    // matrix it returns 0, so that input yields three zero angles.
    return ets_Float3DVec(degrees(tilt), degrees(std::atan2(m20, 0.0)), 0);
  }
  // The sum of squares is the squared cosine of the tilt, times the squared scale. While it is not
  // tiny, the pan and roll can be told apart. The positive root below keeps the tilt within ±90°.
  if (regular || m20 * m20 + m22 * m22 > 1e-10) {
    return ets_Float3DVec(
        degrees(std::atan2(-m21, std::sqrt(m20 * m20 + m22 * m22))),
        degrees(std::atan2(m20, m22)), degrees(std::atan2(-m01, m11)));
  }
  // Tilt ±90°: the first column holds cos and sin of roll ± pan.
  return ets_Float3DVec(degrees(std::atan2(-m21, 0.0)), 0,
                        degrees(std::atan2(m10, m00)));
}

// The scale stretches the pattern from its upper-left corner: (10, 20, 2) with a 24 x 24 pattern
// spans (10, 20) to (58, 68).
ets_FloatRect boxOf(const ets_Float3DVec& vA, float widthA, float heightA) {
  return ets_FloatRect(vA.xE, vA.yE, vA.xE + vA.zE * widthA,
                       vA.yE + vA.zE * heightA);
}

float areaOf(const ets_FloatRect& rA) {
  return (rA.vecMaxE.xE - rA.vecMinE.xE) * (rA.vecMaxE.yE - rA.vecMinE.yE);
}

void checkLength(int32 lengthA, int32 expectedA, const char* nameA) {
  if (lengthA != expectedA) {
    throw ert_Error(
        "int32 vde_removeOverlaps( float fracA, int32 widthA, int32 heightA, "
        "ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA, ... ):\n%s has "
        "%i entries for %i boxes",
        nameA, lengthA, expectedA);
  }
}

// Boxes, activities and the optional companions, moved together.
struct Parallel {
  // References to the caller's arrays, so swaps and moves act on them directly and the struct must
  // not outlive them.
  ets_Float3DVecArr& ulsE;
  ebs_FloatArr& actE;
  // Null when the caller has no such companion array; the same holds for intsE.
  ebs_FloatArr* floatsE;
  ebs_IntArr* intsE;
  float fracE, widthE, heightE;
  float act(int32 iA) const { return actE[iA]; }
  // Index i must describe one box across the arrays, so a swap or move that skipped one of them
  // would pair boxes with foreign activities.
  void swap(int32 iA, int32 jA) {
    vde_swapIn<ets_Float3DVec>(&ulsE, iA, jA);
    vde_swapIn<float>(&actE, iA, jA);
    vde_swapIn<float>(floatsE, iA, jA);
    vde_swapIn<int32>(intsE, iA, jA);
  }
  void move(int32 fromA, int32 toA) {
    vde_moveIn<ets_Float3DVec>(&ulsE, fromA, toA);
    vde_moveIn<float>(&actE, fromA, toA);
    vde_moveIn<float>(floatsE, fromA, toA);
    vde_moveIn<int32>(intsE, fromA, toA);
  }
  bool overlaps(int32 weakerA, int32 keeperA) const {
    return vde_overlap(ulsE[weakerA], ulsE[keeperA], fracE, widthE, heightE);
  }
  // Empty on purpose of the policy: a kept box takes over nothing from the weaker entry it
  // displaces.
  void merge(int32, int32) {}
};

int32 removeOverlapsOf(float fracA, int32 widthA, int32 heightA,
                       ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                       ebs_FloatArr* floatArrA, ebs_IntArr* intArrA) {
  const int32 n = ulsArrA.size();
  // Done before the shortcut for fracA, so mismatched lengths throw even when nothing would be
  // removed.
  checkLength(actArrA.size(), n, "actArrA");
  if (floatArrA != nullptr) checkLength(floatArrA->size(), n, "floatArrA");
  if (intArrA != nullptr) checkLength(intArrA->size(), n, "intArrA");
  // The common area cannot exceed the smaller box and the test is a strict "greater", so no pair
  // could qualify. The entries also keep their input order here instead of being sorted by
  // activity.
  if (fracA >= 1.0f) return n;
  Parallel entries{ulsArrA, actArrA, floatArrA, intArrA,
                   fracA, float(widthA), float(heightA)};
  const int32 k = vde_removeOverlapsOf(entries, n);
  // The survivors occupy the first k places, and each array is cut to the same k so that they stay
  // parallel.
  vde_cutTo<ets_Float3DVec>(&ulsArrA, k);
  vde_cutTo<float>(&actArrA, k);
  vde_cutTo<float>(floatArrA, k);
  vde_cutTo<int32>(intArrA, k);
  return k;
}

}  // namespace

bool vde_overlap(const ets_Float3DVec& aA, const ets_Float3DVec& bA,
                 float fracA, float widthA, float heightA) {
  const ets_FloatRect a = boxOf(aA, widthA, heightA);
  const ets_FloatRect b = boxOf(bA, widthA, heightA);
  const float areaA = areaOf(a), areaB = areaOf(b);
  const float common = areaOf(a.intersection(b));
  // Measured against the smaller box, so a small box lying inside a large one overlaps fully. Two
  // 10 x 10 boxes shifted by 5 in x share 50 of 100: that counts for fracA = 0.4 but not for 0.5,
  // since equality is not enough.
  return common > fracA * (areaA < areaB ? areaA : areaB);
}

ets_Float3DMat vde_poseMat(const ets_Float3DVec& poseVecA,
                           vde_EulerConvention conventionA) {
  checkConvention(conventionA,
                  "ets_Float3DMat vde_poseMat( const ets_Float3DVec& poseVecA, "
                  "vde_EulerConvention conventionA )");
  return rotation(poseVecA, conventionA, 1.0);
}

ets_Float3DVec vde_poseVec(const ets_Float3DMat& poseMatA,
                           vde_EulerConvention conventionA) {
  checkConvention(conventionA,
                  "ets_Float3DVec vde_poseVec( const ets_Float3DMat& poseMatA, "
                  "vde_EulerConvention conventionA )");
  return angles(poseMatA, conventionA);
}

ets_Float3DMat vde_rigidMat(const ets_FloatVec& rigidVecA,
                            vde_EulerConvention conventionA) {
  const char* const signature =
      "ets_Float3DMat vde_rigidMat( const ets_FloatVec& rigidVecA, "
      "vde_EulerConvention conventionA )";
  // Must come before the elements 0 to 3 are read. Values beyond the fourth are ignored.
  if (rigidVecA.size() < 4) throw ert_Error("%s:\nrigidVecA.size() < 4", signature);
  checkConvention(conventionA, signature);
  return rotation(ets_Float3DVec(rigidVecA[0], rigidVecA[1], rigidVecA[2]),
                  conventionA, rigidVecA[3]);
}

ets_FloatVec vde_rigidVec(const ets_Float3DMat& rigidMatA,
                          vde_EulerConvention conventionA) {
  ets_FloatVec result;
  result.size(4, false);
  for (int32 i = 0; i < 4; ++i) result[i] = 0;
  checkConvention(conventionA,
                  "ets_FloatVec vde_rigidVec( const ets_Float3DMat& rigidMatA, "
                  "vde_EulerConvention conventionA )");
  const ets_Float3DVec pose = angles(rigidMatA, conventionA);
  result[0] = pose.xE;
  result[1] = pose.yE;
  result[2] = pose.zE;
  // Scaling a 3x3 rotation by s multiplies its determinant by s cubed: a scale of 2 gives 8, whose
  // cube root is 2 again.
  result[3] = float(std::pow(double(rigidMatA.det()), 0.3333333333333333));
  return result;
}

// The matrix is rebuilt from its angles at scale 1, so any scale in matA is lost. Tilt and roll
// are kept, unlike in vde_mirrorPoseMat, which turns the roll around as well.
void vde_mirrorPanAngle(ets_Float3DMat& matA, vde_EulerConvention conventionA) {
  ets_Float3DVec pose = vde_poseVec(matA, conventionA);
  pose.yE = -pose.yE;
  matA = vde_poseMat(pose, conventionA);
}

void vde_mirrorPoseMat(ets_Float3DMat& matA) {
  // Only elements with exactly one index equal to 0 change sign; m00 would be flipped twice and so
  // stays. The effect is that pan and roll are negated and the tilt is kept, with no detour
  // through angles, so a scale survives.
  matA.m01E = -matA.m01E;
  matA.m02E = -matA.m02E;
  matA.m10E = -matA.m10E;
  matA.m20E = -matA.m20E;
}

ets_Float3DVec vde_convertRdsVec(const ets_Float3DVec& vecA, int32 widthA,
                                 int32 heightA) {
  // Goes from corner to centre, and the int32 overload of vde_convertUlsVec goes back. For a 25 x
  // 24 pattern both halves are 12, so (10, 20, 2) becomes (34, 44, 2). Both directions must use
  // the same integer halves or a round trip would drift.
  return ets_Float3DVec(vecA.xE + (widthA >> 1) * vecA.zE,
                        vecA.yE + (heightA >> 1) * vecA.zE, vecA.zE);
}

ets_Float3DVec vde_convertUlsVec(const ets_Float3DVec& vecA, int32 widthA,
                                 int32 heightA) {
  return ets_Float3DVec(vecA.xE - (widthA >> 1) * vecA.zE,
                        vecA.yE - (heightA >> 1) * vecA.zE, vecA.zE);
}

ets_Float3DVec vde_convertUlsVec(const ets_Float3DVec& vecA,
                                 const ets_Float2DAlt& altA) {
  const float d = altA.matE.det();
  // The root of the determinant is the length scale of the transform. A matrix of twice the
  // identity has determinant 4 and k = 2, so a box scale of 3 becomes 1.5, and a translation of 4
  // in x moves the corner back by 6.
  const float k = std::sqrt(d > 0 ? d : 0.0f);
  // A zero or negative determinant leaves k at 0; the box scale is then kept, which avoids
  // dividing by zero.
  const float s = k > 0 ? vecA.zE / k : vecA.zE;
  return ets_Float3DVec(vecA.xE - altA.vecE.xE * s, vecA.yE - altA.vecE.yE * s,
                        s);
}

int32 vde_removeOverlaps(float fracA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA) {
  return removeOverlapsOf(fracA, widthA, heightA, ulsArrA, actArrA, nullptr,
                          nullptr);
}

int32 vde_removeOverlaps(float fracA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                         ebs_FloatArr& floatArrA) {
  return removeOverlapsOf(fracA, widthA, heightA, ulsArrA, actArrA, &floatArrA,
                          nullptr);
}

int32 vde_removeOverlaps(float fracA, int32 widthA, int32 heightA,
                         ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                         ebs_FloatArr& floatArrA, ebs_IntArr& intArrA) {
  return removeOverlapsOf(fracA, widthA, heightA, ulsArrA, actArrA, &floatArrA,
                          &intArrA);
}

int32 vde_cluster(float fracA, int32 widthA, int32 heightA,
                  const ets_Float3DVecArr& ulsArrA, const ebs_FloatArr& actArrA,
                  ebs_IntArr& indexArrA, ebs_IntArr& sizeArrA) {
  const int32 n = ulsArrA.size();
  // Thrown before either output array is resized.
  if (actArrA.size() != n) {
    throw ert_Error(
        "int32 vde_cluster( float fracA, int32 widthA, int32 heightA, const "
        "ets_Float3DVecArr& ulsArrA, const ebs_FloatArr& actArrA, ebs_IntArr& "
        "indexArrA, ebs_IntArr& sizeArrA ):\nactArrA has %i entries for %i "
        "boxes",
        actArrA.size(), n);
  }
  indexArrA.size(n, false);
  sizeArrA.size(n, false);
  // Each entry starts as its own cluster of one, which is already the finished answer for the
  // early return below.
  for (int32 i = 0; i < n; ++i) {
    indexArrA[i] = i;
    sizeArrA[i] = 1;
  }
  if (fracA >= 1.0f) return n;
  const float w = float(widthA), h = float(heightA);
  int32 c = 0;
  // Each pass builds one cluster at the front of the remaining range. It claims at least its head,
  // so the loop ends and c never runs past i.
  for (int32 i = 0; i < n;) {
    int32 best = i;
    for (int32 m = i + 1; m < n; ++m) {
      // The strict comparison keeps the earliest of equally active entries in the current index
      // order.
      if (actArrA[indexArrA[m]] > actArrA[indexArrA[best]]) best = m;
    }
    vde_swapIn<int32>(&indexArrA, i, best);
    // The reference stays valid through the scan because only indexArrA is permuted, not the
    // boxes.
    const ets_Float3DVec& head = ulsArrA[indexArrA[i]];
    ++i;
    int32 members = 1;
    // Entries before i are assigned, and those after j have been tested and rejected. Each is
    // compared with the head only, so two members of a cluster need not overlap each other.
    for (int32 j = n - 1; j >= i;) {
      if (vde_overlap(ulsArrA[indexArrA[j]], head, fracA, w, h)) {
        // The swap brings an untested entry to j, so j stays put. With order A, B, C and only C
        // overlapping A, the swap gives A, C, B; then B is tested at the same j and rejected, and
        // the sizes end as 2 and 1.
        vde_swapIn<int32>(&indexArrA, i, j);
        ++i;
        ++members;
      } else {
        --j;
      }
    }
    sizeArrA[c++] = members;
  }
  vde_cutTo<int32>(&sizeArrA, c);
  return c;
}

float vde_refDistance(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A) {
  bool found1 = false, found2 = false;
  ets_Float2DVec p1, p2;
  // Stops once both nodes are found. If an id occurs more than once, its later position replaces
  // the earlier one as long as the other id is still missing.
  for (int32 i = 0; i < graphA.numberOfNodes() && !(found1 && found2); ++i) {
    const int32 id = graphA.id(i);
    const ets_Float3DVec& p = graphA.position(i);
    if (id == id1A) {
      found1 = true;
      p1 = ets_Float2DVec(p.xE, p.yE);
    } else if (id == id2A) {
      found2 = true;
      p2 = ets_Float2DVec(p.xE, p.yE);
    }
  }
  // A real distance is not negative, so -1 cannot be mistaken for one.
  if (!(found1 && found2)) return -1.0f;
  const float dx = p1.xE - p2.xE, dy = p1.yE - p2.yE;
  return std::sqrt(dx * dx + dy * dy);
}

void vde_defragment(ebs_ObjectList& listA, int32 nA) {
  const int32 count = listA.size();
  const int32 k = nA < count ? nA : count;
  // Covers an empty list as well as a zero or negative nA, before k is used as a size.
  if (k <= 0) return;
  std::vector<ebs_ObjectRef> kept;
  kept.reserve(k);
  // The references are collected front to back before anything is removed. For 5 objects and nA =
  // 2 these are objects 3 and 4; they leave from the end and return in the same order, so the list
  // order is unchanged.
  for (int32 i = count - k; i < count; ++i) kept.emplace_back(listA.object(i));
  for (int32 i = 0; i < k; ++i) listA.remove(listA.size() - 1);
  for (const ebs_ObjectRef& ref : kept) listA.add(*ref.get());
}

float vde_mergeGraphs(ebs_ObjectCollection& graphsA, ebs_FloatArr weightsA,
                      float thresholdA, egp_SpatialGraph& outGraphA) {
  const char* const signature =
      "float vde_mergeGraphs( ebs_ObjectCollection& graphsA, ebs_FloatArr "
      "weightsA, float thresholdA, egp_SpatialGraph& outGraphA )";
  // The number of weights decides how many graphs take part; surplus graphs in the collection are
  // ignored.
  const int32 n = weightsA.size();
  if (graphsA.size() < n) {
    throw ert_Error("%s:\n%i weights for %i graphs", signature, n,
                    graphsA.size());
  }
  float best = 0;
  for (int32 j = 0; j < n; ++j) {
    // The first weight is taken unconditionally, so the maximum is right even when the weights are
    // all negative.
    if (j == 0 || weightsA[j] > best) best = weightsA[j];
  }
  std::vector<int32> chosen;
  std::vector<const egp_SpatialGraph*> graphs;
  for (int32 j = 0; j < n; ++j) {
    // With weights 0.9, 0.8 and 0.3 and a threshold of 0.2, the first two are taken. A negative
    // threshold selects none, and the negated form also skips a NaN difference.
    if (!(thresholdA >= best - weightsA[j])) continue;
    const ebs_Object& object = graphsA.object(j);
    const egp_SpatialGraph* graph =
        object.is(egp_SPATIAL_GRAPH_ID)
            ? dynamic_cast<const egp_SpatialGraph*>(&object)
            : nullptr;
    // Only graphs selected by weight reach this test. It throws while outGraphA is still
    // untouched.
    if (graph == nullptr) {
      throw ert_Error("%s:\ngraph %i is a '%s', not an egp_SpatialGraph",
                      signature, j, object.pid().nameE);
    }
    chosen.push_back(j);
    graphs.push_back(graph);
  }
  std::vector<int32> ids;
  for (const egp_SpatialGraph* graph : graphs) {
    for (int32 i = 0; i < graph->numberOfNodes(); ++i) {
      const int32 id = graph->id(i);
      // Nodes with a negative id are left out of the merge. The others are listed once each, in
      // the order first met, which becomes the node order of the result.
      if (id < 0) continue;
      bool seen = false;
      for (int32 known : ids) seen = seen || known == id;
      if (!seen) ids.push_back(id);
    }
  }
  // The sources may include the output graph itself: read them all first.
  std::vector<ets_Float3DVec> positions;
  for (int32 id : ids) {
    ets_Float3DVec sum(0, 0, 0);
    float weightSum = 0;
    for (size_t g = 0; g < graphs.size(); ++g) {
      const int32 index = graphs[g]->index(id);
      if (index < 0) continue;
      const float weight = weightsA[chosen[g]];
      sum += graphs[g]->position(index) * weight;
      // Adds up only the weights of graphs that have this node. If x is 1 at weight 3 and 5 at
      // weight 1, the result is 8 / 4 = 2; a third graph lacking the node would not change it.
      weightSum += weight;
    }
    // Skipped when the weights sum to zero, where the division would fail.
    if (weightSum > 0) sum *= 1.0f / weightSum;
    positions.push_back(sum);
  }
  outGraphA.free();
  for (size_t i = 0; i < ids.size(); ++i) {
    outGraphA.addNode();
    // The new node is addressed as the last one, so its id and position are set right after it is
    // added.
    const int32 last = outGraphA.numberOfNodes() - 1;
    outGraphA.id(last, ids[i]);
    outGraphA.position(last, positions[i]);
  }
  // Avoids dividing by zero; the output graph has already been emptied by then.
  if (chosen.empty()) return 0;
  float total = 0;
  for (int32 j : chosen) total += weightsA[j];
  return total / float(chosen.size());
}

void vde_add(ets_Float3DVecArr& arrA, const ets_Float3DVec& vecA) {
  vde_appendGrowing(arrA, vecA);
}

void vde_add(ets_Float2DVecArr& arrA, const ets_Float2DVec& vecA) {
  vde_appendGrowing(arrA, vecA);
}

void vde_add(ets_Int2DVecArr& arrA, const ets_Int2DVec& vecA) {
  vde_appendGrowing(arrA, vecA);
}

ets_Float3DVec vde_float3DVec(const ets_FloatVec& vecA) {
  float v[3] = {0, 0, 0};
  // Both bounds matter: a shorter vector leaves the rest at 0, and elements past the third are
  // ignored.
  for (int32 i = 0; i < 3 && i < vecA.size(); ++i) v[i] = vecA[i];
  return ets_Float3DVec(v[0], v[1], v[2]);
}

ets_FloatVec vde_floatVec(const ets_Float3DVec& vecA) {
  ets_FloatVec result;
  result.size(3, false);
  result[0] = vecA.xE;
  result[1] = vecA.yE;
  result[2] = vecA.zE;
  return result;
}
