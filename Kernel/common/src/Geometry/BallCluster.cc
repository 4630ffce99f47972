/*
 * Keeps one radius beside each point of a 2D cluster. ege_Cluster2D does the work on the points
 * and the overrides here do the matching step on radiusArrE, so the two arrays stay equally long.
 * Base assignments and grids reach the virtual size(), which sizes the radii too. Since sizing can
 * keep the radii of former points, those operations fill the array afterwards. Reading gathers
 * points and radii aside and installs them at the end.
 */
#include "Kernel/common/src/Geometry/BallCluster.h"

#include <cmath>
#include <vector>

#include "Kernel/common/src/Basic/TypedArr.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Covers the radius part only; the points are stored under the cluster's own version.
const int32 kBallClusterVersionG = 100;

// Null means the object brings no radii; callers then take the plain path instead of failing.
const ege_BallCluster2D* ballCluster(const ebs_Object& objectA) {
  return objectA.is(ege_BALL_CLUSTER2D_ID)
             ? dynamic_cast<const ege_BallCluster2D*>(&objectA)
             : nullptr;
}

}  // namespace

ege_BallCluster2D& ege_BallCluster2D::operator=(
    const ege_BallCluster2D& clusterA) {
  if (this == &clusterA) return *this;
  radiusArrE = clusterA.radiusArrE;
  ege_Cluster2D::operator=(clusterA);
  return *this;
}

// Goes by the class of the object, not the type of the reference, so a ball cluster passed as
// ege_Cluster2D keeps its radii.
ege_Cluster2D& ege_BallCluster2D::operator=(const ege_Cluster2D& clusterA) {
  if (const ege_BallCluster2D* ball = ballCluster(clusterA)) {
    return operator=(*ball);
  }
  // Sizing alone would leave the former radii on the first points.
  ege_Cluster2D::operator=(clusterA);
  // Fills the array at its new size: radii {3} replaced by two plain points become {0, 0}.
  radiusArrE.init(0.0f);
  return *this;
}

ebs_Object& ege_BallCluster2D::operator=(const ebs_Object& objectA) {
  if (const ege_BallCluster2D* ball = ballCluster(objectA)) {
    return operator=(*ball);
  }
  if (const ege_Cluster2D* cluster = as<ege_Cluster2D>(objectA,
                                                       ege_CLUSTER2D_ID)) {
    return operator=(*cluster);
  }
  // Throws, so no return follows and this cluster stays as it was.
  cannotConvert(objectA, true);
}

void ege_BallCluster2D::free() {
  ege_Cluster2D::free();
  radiusArrE.deletePtrs();
}

void ege_BallCluster2D::size(int32 nA) {
  ege_Cluster2D::size(nA);
  // Read before the array is resized, since it marks where the new radii begin.
  const int32 old = radiusArrE.size();
  // True when the count exceeds the allocated storage, or when shrink() is set and the count
  // differs from it. The old radii are then not relied on and the loop zeros from 0, even for a
  // smaller count.
  const bool grows =
      nA > radiusArrE.allocatedSize() ||
      (radiusArrE.shrink() && nA != radiusArrE.allocatedSize());
  radiusArrE.size(nA, false);
  // Within the storage only the tail is cleared: {5, 6} sized to 3 runs for i = 2 and gives {5, 6,
  // 0}. When the count falls, old is above nA and nothing runs.
  for (int32 i = grows ? 0 : old; i < nA; ++i) radiusArrE[i] = 0.0f;
}

void ege_BallCluster2D::add(const ets_Float2DVec& vA, float rA) {
  // The index of the new point, taken before the base call raises sizeE.
  const int32 n = sizeE;
  // The cluster grows its storage through a clone of this ball cluster, so
  // the radii held so far come back with the points.
  ege_Cluster2D::add(vA);
  radiusArrE[n] = rA;
}

void ege_BallCluster2D::add(const ege_Cluster2D& clusterA) {
  // Copied out before the points are added: clusterA may be this very cluster, whose radius array
  // changes in the base call.
  std::vector<float> radii;
  if (const ege_BallCluster2D* ball = ballCluster(clusterA)) {
    radii.assign(ball->radiusArrE.arrPtrE,
                 ball->radiusArrE.arrPtrE + ball->radiusArrE.size());
  }
  const int32 n = sizeE;
  ege_Cluster2D::add(clusterA);
  // n is the first appended point, so adding {4} to {5, 6, 0} writes index 3. A plain cluster
  // leaves radii empty and its points keep the 0 they got from sizing.
  for (size_t i = 0; i < radii.size() && n + static_cast<int32>(i) < sizeE;
       ++i) {
    radiusArrE[n + static_cast<int32>(i)] = radii[i];
  }
}

// A plain source has no radius to give, so point iA takes the new position and keeps its old
// radius.
void ege_BallCluster2D::copyElement(int32 iA, const ege_Cluster2D& clusterA,
                                    int32 jA) {
  ege_Cluster2D::copyElement(iA, clusterA, jA);
  if (const ege_BallCluster2D* ball = ballCluster(clusterA)) {
    radiusArrE[iA] = ball->radiusArrE[jA];
  }
}

ege_Cluster2D& ege_BallCluster2D::create(float x0A, float y0A, int32 nxA,
                                         int32 nyA, float dxA, float dyA) {
  ege_Cluster2D::create(x0A, y0A, nxA, nyA, dxA, dyA);
  // Needed because sizing within the storage keeps the former radii.
  radiusArrE.init(0.0f);
  return *this;
}

ege_Cluster2D& ege_BallCluster2D::create(int32 nxA, int32 nyA,
                                         const ets_FloatRect& rectA) {
  ege_Cluster2D::create(nxA, nyA, rectA);
  radiusArrE.init(0.0f);
  return *this;
}

// Runs the plain grid first, which leaves every radius 0, then overwrites them with rA.
ege_BallCluster2D& ege_BallCluster2D::create(float x0A, float y0A, int32 nxA,
                                             int32 nyA, float dxA, float dyA,
                                             float rA) {
  create(x0A, y0A, nxA, nyA, dxA, dyA);
  radiusArrE.init(rA);
  return *this;
}

ege_BallCluster2D& ege_BallCluster2D::create(int32 nxA, int32 nyA,
                                             const ets_FloatRect& rectA,
                                             float rA) {
  create(nxA, nyA, rectA);
  radiusArrE.init(rA);
  return *this;
}

ets_FloatRect ege_BallCluster2D::boundingBox(int32 iA) const {
  // An empty cluster refuses every index and reports the range as [0, -1].
  if (iA < 0 || iA >= sizeE) {
    throw ert_RangeError(
        "ets_FloatRect ege_BallCluster2D::boundingBox( int32 indexA ) const: "
        "index %i is outside [0, %i]",
        iA, sizeE - 1);
  }
  // The rectangle is built from centre, width and height, so its side is the diameter: radius 2 at
  // (1, 1) spans (-1, -1) to (3, 3).
  const float d = 2.0f * radiusArrE[iA];
  return ets_FloatRect(arrPtrE[iA], d, d);
}

void ege_BallCluster2D::scaleRadii(float factorA) {
  for (int32 i = 0; i < radiusArrE.size(); ++i) radiusArrE[i] *= factorA;
}

ege_Cluster2D& ege_BallCluster2D::scale(float factorA,
                                        const ets_Float2DVec& centerA) {
  scaleRadii(factorA);
  return ege_Cluster2D::scale(factorA, centerA);
}

ege_Cluster2D& ege_BallCluster2D::scale(float factorA) {
  // center() is evaluated before the call, thus from the points not yet moved.
  return scale(factorA, center());
}

ege_Cluster2D& ege_BallCluster2D::rescale(const ege_Object2D& object2DA,
                                          const ets_FloatRect& sectionA,
                                          float tgtWidthA, float tgtHeightA) {
  const float w = sectionA.vecMaxE.xE - sectionA.vecMinE.xE;
  const float h = sectionA.vecMaxE.yE - sectionA.vecMinE.yE;
  // A disc stays a disc even if the axes stretch differently, hence the mean: a 100 x 100 section
  // to 200 x 100 gives 0.5 (2 + 1) = 1.5. The section's width and height are divisors and must not
  // be 0.
  scaleRadii(0.5f * (tgtWidthA / w + tgtHeightA / h));
  return ege_Cluster2D::rescale(object2DA, sectionA, tgtWidthA, tgtHeightA);
}

ege_Cluster2D& ege_BallCluster2D::invRescale(const ege_Object2D& object2DA,
                                             const ets_FloatRect& sectionA,
                                             float srcWidthA,
                                             float srcHeightA) {
  const float w = sectionA.vecMaxE.xE - sectionA.vecMinE.xE;
  const float h = sectionA.vecMaxE.yE - sectionA.vecMinE.yE;
  // The ratios of rescale turned over: a 100 x 50 section and a 200 x 100 source give 0.5 (0.5 +
  // 0.5) = 0.5. Here the source sizes must not be 0.
  scaleRadii(0.5f * (w / srcWidthA + h / srcHeightA));
  return ege_Cluster2D::invRescale(object2DA, sectionA, srcWidthA, srcHeightA);
}

ege_Cluster2D& ege_BallCluster2D::transform(const ets_VectorMap2D& mapA) {
  // A linear part scales areas by |det|, lengths by its root.
  float factor = 1.0f;
  if (const ets_Float2DAlt* alt = dynamic_cast<const ets_Float2DAlt*>(&mapA)) {
    // The shift of the map changes no length, so only its matrix counts. The absolute value keeps
    // the root real for a mirror: det -1 gives factor 1.
    factor = std::sqrt(std::fabs(alt->matE.det()));
  } else if (const ets_Float2DMat* mat =
                 dynamic_cast<const ets_Float2DMat*>(&mapA)) {
    factor = std::sqrt(std::fabs(mat->det()));
  }
  scaleRadii(factor);
  return ege_Cluster2D::transform(mapA);
}

void ege_BallCluster2D::paint(const egr_Graphics& graphicsA, int32 xA,
                              int32 yA) const {
  graphicsA.setColor(0, 255, 0);
  for (int32 i = 0; i < sizeE; ++i) {
    // Computed wide and cut to int32, so far or absurd values draw somewhere
    // rather than overflow.
    const int64 x = ebs_truncToInt32(std::floor(
                        static_cast<double>(arrPtrE[i].xE) + 0.5)) +
                    static_cast<int64>(xA);
    const int64 y = ebs_truncToInt32(std::floor(
                        static_cast<double>(arrPtrE[i].yE) + 0.5)) +
                    static_cast<int64>(yA);
    const int64 r = ebs_truncToInt32(radiusArrE[i]);
    // drawOval takes a corner and the two diameters. Point (1.5, 2.4) with radius 3.9 and offset
    // (10, 20) has centre (12, 22) and r = 3, so corner (9, 19) and size 6.
    graphicsA.drawOval(ebs_truncToInt32(static_cast<double>(x - r)),
                       ebs_truncToInt32(static_cast<double>(y - r)),
                       ebs_truncToInt32(static_cast<double>(2 * r)),
                       ebs_truncToInt32(static_cast<double>(2 * r)));
  }
}

esm_OutStream& ege_BallCluster2D::writeData(esm_OutStream& outA) const {
  ege_Cluster2D::writeData(outA);
  if (outA.text()) outA.write("ege_BallCluster2D version = ");
  ebs_Version(kBallClusterVersionG).write(outA);
  if (outA.text()) {
    esm_endl(outA);
    outA.write("radius arr = ");
  }
  radiusArrE.write(outA);
  if (outA.text()) esm_endl(outA);
  return outA;
}

esm_InStream& ege_BallCluster2D::readData(esm_InStream& inA) {
  // Points and radii are read aside; the cluster changes only once both are
  // there.
  ebs_Version(inA, ebs_Version(100), pid());
  std::vector<ets_Float2DVec> points = readPoints(inA);
  if (inA.text()) inA.check("ege_BallCluster2D version =");
  ebs_Version stored;
  stored.read(inA);
  ebs_Version(kBallClusterVersionG).checkNewer(stored, pid());
  if (inA.text()) inA.check("radius arr =");
  ets_FloatVec radii;
  radii.read(inA);
  const int32 n = static_cast<int32>(points.size());
  if (radii.size() != n) {
    ert_warning(
        "esm_InStream& ege_BallCluster2D::read( esm_InStream& inA ): %i radii "
        "stored for %i points; %s",
        radii.size(), n,
        radii.size() > n ? "the surplus radii are dropped"
                         : "the missing radii are 0");
  }
  // Emptying both arrays first makes takePoints() size them from nothing, so every radius starts
  // at 0.
  free();
  takePoints(points);
  // Stops at the shorter of the two: two radii for one point lose the second, one radius for three
  // points leaves two at 0.
  for (int32 i = 0; i < n && i < radii.size(); ++i) radiusArrE[i] = radii[i];
  return inA;
}
