// Moves, scalings, rotations, transforms, rescaling and warps of landmark
// graphs, regular node layouts and drawing.
#include <cmath>
#include <vector>

#include "Kernel/common/src/Graphics/Graphics.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/Map.h"

namespace {

// All 32 group bits are set. Callers below pass it when a step concerns the graph as a whole
// rather than a group chosen by the user, as in center(kAll).
const ebs_BitField kAll(0xffffffffu);

// Matrix form of a scaling along the coordinate axes. The scale methods hand it to newAxes() so
// that the axes receive the same factors as the node positions.
ets_Float3DMat diag3(float aA, float bA, float cA) {
  return ets_Float3DMat(aA, 0, 0, 0, bA, 0, 0, 0, cA);
}

// Rounds to the nearest integer with halves going up, for negative values too: 2.5 gives 3 and
// -2.5 gives -2. A bare cast would cut towards zero and pull -0.9 and 0.9 onto the same pixel.
int32 pixel(double vA) { return static_cast<int32>(std::floor(vA + 0.5)); }

}  // namespace

// Shared loop behind the moves, scalings, rotations and transforms. Selected nodes get pointA
// applied to the source position, and the others get the source position unchanged, so the result
// never mixes in old positions of this graph. The selection is read from this graph's group bits,
// not from those of srcA. Returns true when every node was selected, which is also the case for an
// empty graph; callers use that to decide about the principal axes.
template <class F>
bool egp_SpatialGraph::mapSelected(const egp_SpatialGraph& srcA, ebs_BitField maskA,
                                   F pointA, const char* signatureA) {
  const int32 n = numberOfNodes();
  // Checked before the first write, so a failing call leaves the positions as they were. A source
  // with more nodes than this graph is accepted and its surplus nodes are ignored.
  if (srcA.numberOfNodes() < n) {
    throw ert_RangeError("%s:\nsource graph has %i nodes, this graph %i", signatureA,
                         srcA.numberOfNodes(), n);
  }
  int32 count = 0;
  for (int32 i = 0; i < n; ++i) {
    // Read before node i is written, because srcA may be this graph. Each node depends on its own
    // source node only, which is what makes working in place possible.
    const ets_Float3DVec p = srcA.position(i);
    if (groupBF(i).matchesAny(maskA)) {
      position(i, pointA(p));
      ++count;
    } else {
      position(i, p);
    }
  }
  return count == n;
}

void egp_SpatialGraph::move(const ets_Float3DVec& vA, ebs_BitField maskA) {
  move(vA, *this, maskA);
}

// The flag from mapSelected() is dropped and principalMatE stays as it is, since a shift does not
// change directions.
void egp_SpatialGraph::move(const ets_Float3DVec& vA, const egp_SpatialGraph& srcA,
                            ebs_BitField maskA) {
  mapSelected(srcA, maskA, [&](const ets_Float3DVec& pA) { return pA + vA; },
              "void egp_SpatialGraph::move( const ets_Float3DVec& vecA, const "
              "egp_SpatialGraph& srcA, ebs_BitField maskA )");
}

// Works in place and carries z through unchanged, unlike move() with a 3D vector.
void egp_SpatialGraph::moveXY(const ets_Float2DVec& vA, ebs_BitField maskA) {
  mapSelected(*this, maskA,
              [&](const ets_Float3DVec& pA) {
                return ets_Float3DVec(pA.xE + vA.xE, pA.yE + vA.yE, pA.zE);
              },
              "void egp_SpatialGraph::moveXY( const ets_Float2DVec& vecA, "
              "ebs_BitField maskA )");
}

egp_SpatialGraph& egp_SpatialGraph::operator+=(const ets_Float3DVec& vA) {
  move(vA, kAll);
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::scale(float fA, const ets_Float3DVec& cA,
                                          const egp_SpatialGraph& srcA,
                                          ebs_BitField maskA) {
  // The centre is the fixed point: with factor 3 and centre x 2, a node at x 5 goes to 3 * (5 - 2)
  // + 2 = 11, while a node at x 2 stays there.
  const bool all = mapSelected(
      srcA, maskA, [&](const ets_Float3DVec& pA) { return fA * (pA - cA) + cA; },
      "egp_SpatialGraph& egp_SpatialGraph::scale( float factorA, const "
      "ets_Float3DVec& centerA, const egp_SpatialGraph& srcA, ebs_BitField maskA )");
  newAxes(all, diag3(fA, fA, fA), srcA);
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::scale(float fA, const ets_Float3DVec& cA,
                                          ebs_BitField maskA) {
  return scale(fA, cA, *this, maskA);
}

egp_SpatialGraph& egp_SpatialGraph::scale(float fA, ebs_BitField maskA) {
  // center(maskA) is evaluated as an argument, before any node moves, so the whole pass uses one
  // fixed centre taken from the same mask.
  return scale(fA, center(maskA), *this, maskA);
}

// Scales the whole graph about its own centre. The factor is narrowed to float before use.
egp_SpatialGraph& egp_SpatialGraph::operator*=(double& fA) {
  return scale(static_cast<float>(fA), center(kAll), *this, kAll);
}

// Stretches x alone about cA.xE; the other two coordinates of the centre have no influence. The
// matrix for the axes has the factor in its first diagonal place and 1 elsewhere to match.
egp_SpatialGraph& egp_SpatialGraph::scaleX(float fA, const ets_Float3DVec& cA,
                                           const egp_SpatialGraph& srcA,
                                           ebs_BitField maskA) {
  const bool all = mapSelected(
      srcA, maskA,
      [&](const ets_Float3DVec& pA) {
        return ets_Float3DVec((pA.xE - cA.xE) * fA + cA.xE, pA.yE, pA.zE);
      },
      "egp_SpatialGraph& egp_SpatialGraph::scaleX( float factorA, const "
      "ets_Float3DVec& centerA, const egp_SpatialGraph& srcA, ebs_BitField maskA )");
  newAxes(all, diag3(fA, 1, 1), srcA);
  return *this;
}

// Counterpart of scaleX() for y: only cA.yE matters, and the factor sits in the second diagonal
// place.
egp_SpatialGraph& egp_SpatialGraph::scaleY(float fA, const ets_Float3DVec& cA,
                                           const egp_SpatialGraph& srcA,
                                           ebs_BitField maskA) {
  const bool all = mapSelected(
      srcA, maskA,
      [&](const ets_Float3DVec& pA) {
        return ets_Float3DVec(pA.xE, (pA.yE - cA.yE) * fA + cA.yE, pA.zE);
      },
      "egp_SpatialGraph& egp_SpatialGraph::scaleY( float factorA, const "
      "ets_Float3DVec& centerA, const egp_SpatialGraph& srcA, ebs_BitField maskA )");
  newAxes(all, diag3(1, fA, 1), srcA);
  return *this;
}

namespace {

// One rotation in the plane of coordinates a and b (a towards b for a
// positive angle), in double from the float inputs.
struct PlaneTurn {
  double cos, sin;
  // Member pointers choose the two coordinates that turn, so the same formula serves all three
  // rotation axes. The order of a and b fixes the sense of rotation; swapping them reverses it.
  float ets_Float3DVec::*a;
  float ets_Float3DVec::*b;
  ets_Float3DVec operator()(const ets_Float3DVec& pA, const ets_Float3DVec& cA) const {
    // One operand is widened to double before the subtraction, so small offsets from a distant
    // centre are not rounded to float first.
    const double da = static_cast<double>(pA.*a) - cA.*a;
    const double db = static_cast<double>(pA.*b) - cA.*b;
    // Starting from a copy keeps the third coordinate exactly as it was. Both differences are
    // already taken, so writing a cannot disturb the result for b.
    ets_Float3DVec out = pA;
    out.*a = static_cast<float>(cA.*a + cos * da - sin * db);
    out.*b = static_cast<float>(cA.*b + sin * da + cos * db);
    return out;
  }
};

}  // namespace

// Turns y towards z. The nodes go through PlaneTurn in double, while the axes get a float matrix
// built from the same angle, so the two must keep the same sense of rotation.
egp_SpatialGraph& egp_SpatialGraph::rotateX(double aA, const ets_Float3DVec& cA,
                                            const egp_SpatialGraph& srcA,
                                            ebs_BitField maskA) {
  const PlaneTurn turn{std::cos(aA), std::sin(aA), &ets_Float3DVec::yE,
                       &ets_Float3DVec::zE};
  const bool all = mapSelected(
      srcA, maskA, [&](const ets_Float3DVec& pA) { return turn(pA, cA); },
      "egp_SpatialGraph& egp_SpatialGraph::rotateX( double angleA, const "
      "ets_Float3DVec& centerA, const egp_SpatialGraph& srcA, ebs_BitField maskA )");
  ets_Float3DMat r;
  r.setRotationX(static_cast<float>(aA));
  newAxes(all, r, srcA);
  return *this;
}

// The plane is given as z then x, not x then z. A quarter turn about the origin therefore takes
// (0, 0, 1) to (1, 0, 0).
egp_SpatialGraph& egp_SpatialGraph::rotateY(double aA, const ets_Float3DVec& cA,
                                            const egp_SpatialGraph& srcA,
                                            ebs_BitField maskA) {
  // z towards x: x' = c + cos dx + sin dz, z' = c - sin dx + cos dz.
  const PlaneTurn turn{std::cos(aA), std::sin(aA), &ets_Float3DVec::zE,
                       &ets_Float3DVec::xE};
  const bool all = mapSelected(
      srcA, maskA, [&](const ets_Float3DVec& pA) { return turn(pA, cA); },
      "egp_SpatialGraph& egp_SpatialGraph::rotateY( double angleA, const "
      "ets_Float3DVec& centerA, const egp_SpatialGraph& srcA, ebs_BitField maskA )");
  ets_Float3DMat r;
  r.setRotationY(static_cast<float>(aA));
  newAxes(all, r, srcA);
  return *this;
}

// Turns x towards y: a quarter turn about the origin takes (1, 0, 0) to (0, 1, 0), up to rounding.
egp_SpatialGraph& egp_SpatialGraph::rotateZ(double aA, const ets_Float3DVec& cA,
                                            const egp_SpatialGraph& srcA,
                                            ebs_BitField maskA) {
  const PlaneTurn turn{std::cos(aA), std::sin(aA), &ets_Float3DVec::xE,
                       &ets_Float3DVec::yE};
  const bool all = mapSelected(
      srcA, maskA, [&](const ets_Float3DVec& pA) { return turn(pA, cA); },
      "egp_SpatialGraph& egp_SpatialGraph::rotateZ( double angleA, const "
      "ets_Float3DVec& centerA, const egp_SpatialGraph& srcA, ebs_BitField maskA )");
  ets_Float3DMat r;
  r.setRotationZ(static_cast<float>(aA));
  newAxes(all, r, srcA);
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::rotateZ(double aA, const ets_Float3DVec& cA,
                                            ebs_BitField maskA) {
  return rotateZ(aA, cA, *this, maskA);
}

// Builds one matrix for both angles and leaves nodes and axes to transform(), so here the
// positions are computed with the float matrix and not with PlaneTurn.
egp_SpatialGraph& egp_SpatialGraph::rotateXY(float aA, float bA,
                                             const ets_Float3DVec& cA,
                                             const egp_SpatialGraph& srcA,
                                             ebs_BitField maskA) {
  ets_Float3DMat r;
  r.setRotationXY(aA, bA);
  return transform(r, cA, srcA, maskA);
}

egp_SpatialGraph& egp_SpatialGraph::transform(const ets_Float3DMat& mA,
                                              const ets_Float3DVec& cA,
                                              const egp_SpatialGraph& srcA,
                                              ebs_BitField maskA) {
  // The centre is subtracted before the matrix is applied and added back afterwards, so cA maps to
  // itself whatever mA contains. mA may scale or shear as well as rotate.
  const bool all = mapSelected(
      srcA, maskA, [&](const ets_Float3DVec& pA) { return cA + mA * (pA - cA); },
      "egp_SpatialGraph& egp_SpatialGraph::transform( const ets_Float3DMat& matA, "
      "const ets_Float3DVec& centerA, const egp_SpatialGraph& srcA, ebs_BitField "
      "maskA )");
  newAxes(all, mA, srcA);
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::transform(const ets_Float3DMat& mA,
                                              const ets_Float3DVec& cA,
                                              ebs_BitField maskA) {
  return transform(mA, cA, *this, maskA);
}

egp_SpatialGraph& egp_SpatialGraph::transform(const ets_Float3DMat& mA,
                                              ebs_BitField maskA) {
  // Takes the centre of the selected nodes before any of them moves, as the matching scale()
  // overload does.
  return transform(mA, center(maskA), *this, maskA);
}

egp_SpatialGraph& egp_SpatialGraph::transform(const ets_Float3DAlt& tA,
                                              const egp_SpatialGraph& srcA,
                                              ebs_BitField maskA) {
  const char* const signature =
      "egp_SpatialGraph& egp_SpatialGraph::transform( const ets_Float3DAlt& altA, "
      "const egp_SpatialGraph& srcA, ebs_BitField maskA )";
  // The qualified call compares only the egp_RawGraph part. When that differs, this graph first
  // becomes a full copy of srcA, so the mask is then tested against the copied group bits. When it
  // is equal, this graph keeps its own data and just has its positions and axes recomputed.
  if (&srcA != this && !(egp_RawGraph::operator==(srcA))) {
    *this = srcA;
  }
  const bool all = mapSelected(
      srcA, maskA, [&](const ets_Float3DVec& pA) { return tA * pA; }, signature);
  // Only the matrix part goes to the axes. They are directions, so the translation in tA applies
  // to the nodes alone.
  newAxes(all, tA.matE, srcA);
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::transform(const ets_Float3DAlt& tA,
                                              ebs_BitField maskA) {
  return transform(tA, *this, maskA);
}

egp_SpatialGraph& egp_SpatialGraph::transform(const ets_VectorMap3D& mapA,
                                              ebs_BitField maskA) {
  const bool all = mapSelected(
      *this, maskA,
      [&](const ets_Float3DVec& pA) {
        ets_Float3DVec out = pA;
        // The same vector serves as input and output of map(), which is why the lambda works on
        // its own copy of the point.
        mapA.map(out, out);
        return out;
      },
      "egp_SpatialGraph& egp_SpatialGraph::transform( const ets_VectorMap3D& "
      "mapA, ebs_BitField maskA )");
  // The axes follow the map only if the whole graph did; after a partial change principalMatE
  // keeps its value.
  if (all) {
    ets_Float3DVec cols[3] = {principalMatE.xCol(), principalMatE.yCol(),
                              principalMatE.zCol()};
    for (ets_Float3DVec& c : cols) mapA.map(c, c);
    // The constructor is filled row by row, so the x components of the three mapped columns come
    // first, then the y and the z components.
    principalMatE = ets_Float3DMat(cols[0].xE, cols[1].xE, cols[2].xE, cols[0].yE,
                                   cols[1].yE, cols[2].yE, cols[0].zE, cols[1].zE,
                                   cols[2].zE);
  }
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::transformXY(const ets_VectorMap2D& mapA,
                                                ebs_BitField maskA) {
  const bool all = mapSelected(
      *this, maskA,
      [&](const ets_Float3DVec& pA) {
        ets_Float2DVec xy = pA.xy();
        mapA.map(xy, xy);
        return ets_Float3DVec(xy.xE, xy.yE, 0);
      },
      "egp_SpatialGraph& egp_SpatialGraph::transformXY( const ets_VectorMap2D& "
      "mapA, ebs_BitField maskA )");
  if (all) {
    ets_Float3DMat& m = principalMatE;
    // Pointers to the first two matrix rows let pass k pick the x and y entries of column k and
    // write the mapped pair back in place. The third row is not touched.
    float* rowX[3] = {&m.m00E, &m.m01E, &m.m02E};
    float* rowY[3] = {&m.m10E, &m.m11E, &m.m12E};
    for (int k = 0; k < 3; ++k) {
      ets_Float2DVec xy(*rowX[k], *rowY[k]);
      mapA.map(xy, xy);
      *rowX[k] = xy.xE;
      *rowY[k] = xy.yE;
    }
  }
  return *this;
}

namespace {

// This graph takes srcA's axes, or becomes srcA when the raw parts differ.
void takeRawOrAxes(egp_SpatialGraph& graphA, const egp_SpatialGraph& srcA) {
  // With the source being the graph itself there is nothing to take over, and the callers can
  // rescale in place because they read each position before writing it.
  if (&graphA == &srcA) return;
  // When the raw parts agree, copying the axes is enough: both callers then overwrite every
  // position with a value computed from srcA.
  if (graphA.egp_RawGraph::operator==(srcA)) {
    graphA.principalMatE = srcA.principalMatE;
  } else {
    graphA = srcA;
  }
}

}  // namespace

// Maps coordinates inside sectionA to an image of widthA by heightA whose origin is the section's
// minimum corner. For a section from x 10 to 30 and width 40, sx is 40 / 20 = 2 and x 15 becomes
// (15 - 10) * 2 = 10. The section needs a non-zero extent in both directions, since it is the
// divisor.
void egp_SpatialGraph::rescale(const egp_SpatialGraph& srcA,
                               const ets_IntRect& sectionA, int32 widthA,
                               int32 heightA) {
  takeRawOrAxes(*this, srcA);
  const float sx = static_cast<float>(widthA) /
                   static_cast<float>(sectionA.vecMaxE.xE - sectionA.vecMinE.xE);
  const float sy = static_cast<float>(heightA) /
                   static_cast<float>(sectionA.vecMaxE.yE - sectionA.vecMinE.yE);
  const float x0 = static_cast<float>(sectionA.vecMinE.xE);
  const float y0 = static_cast<float>(sectionA.vecMinE.yE);
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    const ets_Float3DVec p = srcA.position(i);
    // Depth has no extent of its own in the section, so it takes the mean of the two scales: with
    // sx 2 and sy 4, z is multiplied by 3.
    position(i, ets_Float3DVec((p.xE - x0) * sx, (p.yE - y0) * sy,
                               p.zE * (sx + sy) * 0.5f));
  }
}

// Way back from rescale() with the same section and size. In the example there, sx is 20 / 40 =
// 0.5 and x 10 returns to 10 + 10 * 0.5 = 15. Here widthA and heightA are the divisors and must
// not be zero. With equal scales in x and y, z comes back as well.
void egp_SpatialGraph::invRescale(const egp_SpatialGraph& srcA,
                                  const ets_IntRect& sectionA, int32 widthA,
                                  int32 heightA) {
  takeRawOrAxes(*this, srcA);
  const float sx = static_cast<float>(sectionA.vecMaxE.xE - sectionA.vecMinE.xE) /
                   static_cast<float>(widthA);
  const float sy = static_cast<float>(sectionA.vecMaxE.yE - sectionA.vecMinE.yE) /
                   static_cast<float>(heightA);
  const float x0 = static_cast<float>(sectionA.vecMinE.xE);
  const float y0 = static_cast<float>(sectionA.vecMinE.yE);
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    const ets_Float3DVec p = srcA.position(i);
    position(i, ets_Float3DVec(x0 + p.xE * sx, y0 + p.yE * sy,
                               p.zE * (sx + sy) * 0.5f));
  }
}

// Carries srcA along with the motion that takes refA to warpedA. A linear fit between the selected
// reference nodes gives the global part, and what the fit leaves over at those nodes is spread to
// the others by inverse squared distance. The mask selects reference nodes, not the nodes that
// move: every node of the result is warped. With XY set, z takes no part and is preserved.
template <bool XY>
egp_SpatialGraph& egp_SpatialGraph::warp(const egp_SpatialGraph& srcA,
                                         const egp_SpatialGraph& refA,
                                         const egp_SpatialGraph& warpedA,
                                         ebs_BitField maskA) {
  // Only the counts are compared. Pairs are formed by index, so node i of warpedA has to be the
  // moved counterpart of node i of refA.
  if (refA.numberOfNodes() != warpedA.numberOfNodes()) {
    throw ert_Error(
        "egp_SpatialGraph::warpSimilarXY(): refGraph and warpedRefGraph have "
        "different topologies");
  }
  // First pass counts the selected pairs so the arrays can be sized; the second must apply the
  // same test to refA, or k would run out of step with t.
  int32 t = 0;
  for (int32 i = 0; i < refA.numberOfNodes(); ++i) {
    t += refA.groupBF(i).matchesAny(maskA) ? 1 : 0;
  }
  ets_Float3DVecArr a, b;  // the selected reference pairs (z 0 in XY)
  a.size(t, false);
  b.size(t, false);
  for (int32 i = 0, k = 0; i < refA.numberOfNodes(); ++i) {
    if (!refA.groupBF(i).matchesAny(maskA)) continue;
    a[k] = refA.position(i);
    b[k] = warpedA.position(i);
    if (XY) a[k].zE = b[k].zE = 0;
    ++k;
  }
  // Zero when nothing is selected, which avoids a division by zero; the t == 0 exit follows
  // further down.
  const float inv = t > 0 ? 1.0f / static_cast<float>(t) : 0.0f;
  ets_Float3DVec mA, mB;
  if (XY) {
    double sa[2] = {0, 0}, sb[2] = {0, 0};
    for (int32 k = 0; k < t; ++k) {
      sa[0] += a[k].xE;
      sa[1] += a[k].yE;
      sb[0] += b[k].xE;
      sb[1] += b[k].yE;
    }
    mA = ets_Float3DVec(static_cast<float>(sa[0] * inv), static_cast<float>(sa[1] * inv), 0);
    mB = ets_Float3DVec(static_cast<float>(sb[0] * inv), static_cast<float>(sb[1] * inv), 0);
  } else {
    for (int32 k = 0; k < t; ++k) {
      mA += a[k];
      mB += b[k];
    }
    mA *= inv;
    mB *= inv;
  }
  // Has to come after a and b are filled: refA or warpedA may be this graph, and the assignment
  // would overwrite their positions.
  if (&srcA != this) *this = srcA;
  if (t == 0) return *this;
  // A single pair determines only a shift, so the whole graph moves by the difference of the two
  // positions and no matrix is fitted.
  if (t == 1) {
    const ets_Float3DVec d = mB - mA;
    return *this += XY ? ets_Float3DVec(d.xE, d.yE, 0) : d;
  }
  ets_Float3DMat m;
  // The identity remains in force if the planar fit below fails, so the warp then falls back to
  // shifting between centroids plus the residuals. In the XY case it also supplies the third row
  // and column.
  m.setIdentity();
  if (XY) {
    // Sums of products of the centred coordinates: sxx, syy and sxy describe the reference nodes
    // alone, the other four pair a reference coordinate with a warped one, so sxby is ax times by.
    double sxx = 0, syy = 0, sxy = 0, sxbx = 0, sybx = 0, sxby = 0, syby = 0;
    for (int32 k = 0; k < t; ++k) {
      const double ax = a[k].xE - mA.xE, ay = a[k].yE - mA.yE;
      const double bx = b[k].xE - mB.xE, by = b[k].yE - mB.yE;
      sxx += ax * ax;
      syy += ay * ay;
      sxy += ax * ay;
      sxbx += ax * bx;
      sybx += ay * bx;
      sxby += ax * by;
      syby += ay * by;
    }
    bool fitted = false;
    // Two pairs cannot fix four matrix entries, so only a rotation with uniform scale is fitted.
    // For (0,0), (2,0) going to (0,0), (0,4), l is 2, cs is 0 and sn is 4 / 2 = 2: a quarter turn
    // with scale 2.
    if (t == 2) {
      const double l = sxx + syy;
      // l is zero when the two reference nodes coincide, and then no angle or scale can be
      // derived.
      if (l > 1e-30) {
        const double cs = (sxbx + syby) / l, sn = (sxby - sybx) / l;
        m.m00E = static_cast<float>(cs);
        m.m01E = static_cast<float>(-sn);
        m.m10E = static_cast<float>(sn);
        m.m11E = static_cast<float>(cs);
        fitted = true;
      }
    } else {
      // Determinant of the 2 by 2 normal equations for a least squares fit of a general matrix. It
      // vanishes when the reference nodes lie on one line, because the stretch across that line is
      // then undetermined.
      const double d = sxx * syy - sxy * sxy;
      if (d > 1e-30) {
        m.m00E = static_cast<float>((syy * sxbx - sxy * sybx) / d);
        m.m01E = static_cast<float>((sxx * sybx - sxy * sxbx) / d);
        m.m10E = static_cast<float>((syy * sxby - sxy * syby) / d);
        m.m11E = static_cast<float>((sxx * syby - sxy * sxby) / d);
        fitted = true;
      }
    }
    if (!fitted) ert_warning("egp_SpatialGraph::warpSimilar(): refGraph is degenerate");
  } else {
    // The 3D case leaves the fit to egp_transformMat(), which gets the uncentred positions; the
    // centroids are applied separately when the nodes are mapped.
    m = egp_transformMat(a, b, true);
  }
  std::vector<ets_Float3DVec> residual(t);
  // What the linear fit misses at each reference node. For two distinct nodes in the XY case it is
  // zero up to rounding, since the similarity passes through both pairs.
  for (int32 k = 0; k < t; ++k) residual[k] = (b[k] - mB) - m * (a[k] - mA);
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    const ets_Float3DVec p = position(i);
    double w = 0, r[3] = {0, 0, 0};
    for (int32 k = 0; k < t; ++k) {
      const double dx = static_cast<double>(p.xE) - a[k].xE;
      const double dy = static_cast<double>(p.yE) - a[k].yE;
      const double dz = XY ? 0.0 : static_cast<double>(p.zE) - a[k].zE;
      const float s = static_cast<float>(dx * dx + dy * dy + dz * dz);
      // Weight 1 / s, with s the squared distance to the reference node in the source position.
      // The cap avoids dividing by zero and lets a node lying on a reference node take practically
      // that node's residual alone, so it lands on the warped position. Distances 1 and 2 give
      // weights 1 and 0.25, or shares of 80 and 20 percent.
      const float wk = s < 1e-10f ? 1e10f : 1.0f / s;
      w += wk;
      r[0] += wk * static_cast<double>(residual[k].xE);
      r[1] += wk * static_cast<double>(residual[k].yE);
      r[2] += wk * static_cast<double>(residual[k].zE);
    }
    ets_Float3DVec q = p;
    if (XY) q.zE = 0;
    ets_Float3DVec out = m * (q - mA) + mB;
    // The weights can all become zero when the squared distances overflow to infinity; the linear
    // part then stands alone.
    if (w != 0) {
      out += ets_Float3DVec(static_cast<float>(r[0] / w), static_cast<float>(r[1] / w),
                            static_cast<float>(r[2] / w));
    }
    // Depth was zeroed for the mapping and is put back from the source position here.
    if (XY) out.zE = p.zE;
    position(i, out);
  }
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::warpSimilar(const egp_SpatialGraph& srcA,
                                                const egp_SpatialGraph& refGraphA,
                                                const egp_SpatialGraph& warpedRefGraphA,
                                                ebs_BitField maskA) {
  return warp<false>(srcA, refGraphA, warpedRefGraphA, maskA);
}

egp_SpatialGraph& egp_SpatialGraph::warpSimilarXY(const egp_SpatialGraph& srcA,
                                                  const egp_SpatialGraph& refGraphA,
                                                  const egp_SpatialGraph& warpedRefGraphA,
                                                  ebs_BitField maskA) {
  return warp<true>(srcA, refGraphA, warpedRefGraphA, maskA);
}

// Scale is removed by normalizing the columns. If the axes are perpendicular, the transpose is the
// inverse of the remaining matrix, so it turns coordinates back into the frame of the principal
// axes.
ets_Float3DMat egp_SpatialGraph::transPrincipalIso() const {
  return principalMatE.normalizedCols().transposed();
}

// Fits the matrix that leads from refA to this graph and applies it to refA's axes. The order of
// the product matters: the reference axes are the operand on the right.
egp_SpatialGraph& egp_SpatialGraph::determinePrincipalMat(const egp_SpatialGraph& refA,
                                                          bool completionA) {
  principalMatE = egp_transformMat(refA, *this, completionA) * refA.principalMatE;
  return *this;
}

// Adds one point to running sums, so the caller must set the sums to their start values first. The
// weight exp(-lambda * d2) is 1 at the centre and falls with distance for a positive lambda; with
// lambda 0 each point counts fully.
void egp_SpatialGraph::accumulateMoments(float& mxxA, float& mxyA, float& mxzA,
                                         float& myyA, float& myzA, float xA,
                                         float yA, float zA,
                                         const ets_Float3DVec& cA,
                                         float lambdaA) const {
  const float dx = xA - cA.xE, dy = yA - cA.yE, dz = zA - cA.zE;
  const float d2 = dx * dx + dy * dy + dz * dz;
  const float w = static_cast<float>(std::exp(-static_cast<double>(lambdaA) * d2));
  mxxA += w * dx * dx;
  mxyA += w * dx * dy;
  mxzA += w * dx * dz;
  myyA += w * dy * dy;
  myzA += w * dy * dz;
}

// ---- Creation

egp_SpatialGraph& egp_SpatialGraph::create(float x0A, float y0A, int32 nxA,
                                           int32 nyA, float dxA, float dyA,
                                           bool connectA) {
  // The product is formed in 64 bits, so an oversized grid is detected instead of wrapping round
  // in int32. The check precedes free(), which means a rejected size leaves the existing graph
  // intact.
  const int64 count = static_cast<int64>(nxA) * nyA;
  if (nxA < 0 || nyA < 0 || count > 0x7fffffff) {
    throw ert_RangeError(
        "egp_SpatialGraph& egp_SpatialGraph::create( float x0A, float y0A, int32 "
        "nxA, int32 nyA, float dxA, float dyA, bool connectA ):\ninvalid grid "
        "%i x %i",
        nxA, nyA);
  }
  free();
  numberOfNodes(static_cast<int32>(count));
  for (int32 u = 0; u < nyA; ++u) {
    for (int32 k = 0; k < nxA; ++k) {
      // Nodes are numbered row by row, x running fastest.
      const int32 i = u * nxA + k;
      position(i, ets_Float3DVec(static_cast<float>(k) * dxA + x0A,
                                 static_cast<float>(u) * dyA + y0A, 0));
      if (!connectA) continue;
      // Linking only to the left and upper neighbours creates each grid edge once and refers to
      // nodes already placed. With nxA 3, node 4 links to 3 and 1.
      if (k > 0) connect(i, i - 1);
      if (u > 0) connect(i, i - nxA);
    }
  }
  principalMatE.setIdentity();
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::create(float x0A, float y0A, int32 nxA,
                                           int32 nyA, float dA, bool connectA) {
  return create(x0A, y0A, nxA, nyA, dA, dA, connectA);
}

egp_SpatialGraph& egp_SpatialGraph::create(int32 nxA, int32 nyA,
                                           const ets_FloatRect& rectA,
                                           bool connectA) {
  // The nodes span the rectangle edge to edge, so n nodes have n - 1 gaps: width 10 with 5 nodes
  // gives 2.5. A single column has no gap; the test avoids dividing by zero and puts it at the
  // minimum edge.
  const float dx = nxA >= 2 ? (rectA.vecMaxE.xE - rectA.vecMinE.xE) / (nxA - 1) : 0.0f;
  const float dy = nyA >= 2 ? (rectA.vecMaxE.yE - rectA.vecMinE.yE) / (nyA - 1) : 0.0f;
  return create(rectA.vecMinE.xE, rectA.vecMinE.yE, nxA, nyA, dx, dy, connectA);
}

egp_SpatialGraph& egp_SpatialGraph::create(const ets_FloatPolygon& polygonA,
                                           float spacingA, egp_StructureType typeA,
                                           bool connectA) {
  // Written as a negated comparison so that a NaN spacing is rejected too.
  if (!(spacingA > 0)) {
    throw ert_RangeError(
        "egp_SpatialGraph& egp_SpatialGraph::create( const ets_FloatPolygon& "
        "polygonA, float spacingA, egp_StructureType typeA, bool connectA ):\n"
        "spacing %g is not positive",
        spacingA);
  }
  free();
  // Fewer than three corners enclose no area. The graph is returned as free() left it, before
  // typeA is even looked at.
  if (polygonA.size() < 3) return *this;
  if (typeA == egp_STRUCTURE_CONTOUR) {
    const float length = polygonA.circumference();
    const float nodes = length / spacingA;
    // Guards the cast below, as converting a float outside the int32 range is undefined. NaN fails
    // the comparison and throws as well.
    if (!(nodes < 2147483647.0f)) {
      throw ert_RangeError("egp_SpatialGraph::create(): %g contour nodes", nodes);
    }
    const int32 n = static_cast<int32>(nodes);
    numberOfNodes(n);
    // The count was rounded down, so the step is stretched to close the contour evenly: length 10
    // with spacing 3 gives 3 nodes at steps of 10 / 3. For n 0 the loop does not run and the step
    // goes unused.
    const float step = length / n;
    for (int32 i = 0; i < n; ++i) {
      position(i, ets_Float3DVec(polygonA.position(i * step)));
    }
    if (connectA && n >= 2) {
      for (int32 i = 0; i < n; ++i) connect(i, (i + 1) % n);
    }
  } else if (typeA == egp_STRUCTURE_GRID) {
    const ets_FloatRect box = polygonA.boundingBox();
    const float fx = (box.vecMaxE.xE - box.vecMinE.xE) / spacingA + 1;
    const float fy = (box.vecMaxE.yE - box.vecMinE.yE) / spacingA + 1;
    // Bounds each side so that the casts are valid. The product can still be too large for int32,
    // and the grid overload of create() rejects that.
    if (!(fx < 65536.0f && fy < 65536.0f)) {
      throw ert_RangeError("egp_SpatialGraph::create(): grid of %g x %g nodes", fx, fy);
    }
    create(0, 0, static_cast<int32>(fx), static_cast<int32>(fy), spacingA, spacingA,
           connectA);
    const ets_Float2DVec c = polygonA.center();
    // The grid was laid out from the origin; this shifts its centre onto the polygon's centre. It
    // has to happen before the containment test, which needs final positions.
    move(ets_Float3DVec(c.xE, c.yE, 0) - center(kAll), kAll);
    // Runs from the last node down, so removing node i does not disturb the lower indices still to
    // be visited.
    for (int32 i = numberOfNodes() - 1; i >= 0; --i) {
      const ets_Float3DVec& p = position(i);
      if (!polygonA.contains(p.xE, p.yE)) removeNode(i, egp_NODE_INDEX);
    }
  } else {
    throw ert_Error("egp_SpatialGraph::selected structuire type is not handeled");
  }
  principalMatE.setIdentity();
  return *this;
}

// ---- Drawing

template <class F>
void egp_SpatialGraph::paintWith(const egr_Graphics& graphicsA, int32 markSizeA,
                                 F toPixelA) const {
  // Edges are drawn first so that the node marks lie on top of the lines. toPixelA supplies the
  // mapping from graph to screen, which is all that differs between the two paint() methods.
  graphicsA.setColor(0, 64, 192);
  for (int32 e = 0; e < numberOfEdges(); ++e) {
    const egp_Edge& edge = this->edge(e);
    int32 x1, y1, x2, y2;
    toPixelA(position(edge.indexAE), x1, y1);
    toPixelA(position(edge.indexBE), x2, y2);
    graphicsA.drawLine(x1, y1, x2, y2);
  }
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    const uint32 bits = groupBF(i).wordE;
    // The first matching bit decides the colour, so a node with both of the two lowest bits set is
    // drawn red, not yellow.
    if (bits & 1u) {
      graphicsA.setColor(255, 0, 0);
    } else if (bits & 2u) {
      graphicsA.setColor(255, 255, 0);
    } else if (bits & 0x40000000u) {
      graphicsA.setColor(255, 0, 255);
    } else {
      graphicsA.setColor(0, 255, 0);
    }
    int32 x, y;
    toPixelA(position(i), x, y);
    graphicsA.drawPoint(x, y, markSizeA);
  }
}

void egp_SpatialGraph::paint(const egr_Graphics& graphicsA, int32 xA,
                             int32 yA) const {
  const int32 n = numberOfNodes();
  // An empty graph has nothing to draw, and n is a divisor in the spacing below.
  if (n == 0) return;
  const ets_FloatRect box = boundingBoxXY(kAll);
  const float w = box.vecMaxE.xE - box.vecMinE.xE;
  const float h = box.vecMaxE.yE - box.vecMinE.yE;
  // Marks of size 2 once the mean spacing reaches 8 (a NaN spacing gives 1).
  const double spacing = std::sqrt(static_cast<double>(w) * h / n) * 0.25;
  // For example, 100 nodes in a box of 80 by 80 give a mean spacing of 8, hence 8 * 0.25 = 2 and
  // the larger mark.
  paintWith(graphicsA, spacing >= 2 ? 2 : 1,
            [&](const ets_Float3DVec& pA, int32& xOutA, int32& yOutA) {
              xOutA = pixel(pA.xE) + xA;
              yOutA = pixel(pA.yE) + yA;
            });
}

void egp_SpatialGraph::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA,
                             int32 widthA, int32 heightA) const {
  // The integer box counts its pixels, both corners included, so that the
  // extreme nodes land on the first and last pixel of the rectangle.
  const ets_IntRect box(boundingBoxXY(kAll));
  const int32 bw = box.vecMaxE.xE - box.vecMinE.xE + 1;
  const int32 bh = box.vecMaxE.yE - box.vecMinE.yE + 1;
  // Each factor below divides by the box size minus one, so a box only one pixel wide or high
  // cannot be stretched; it is reported and nothing is drawn.
  if (bw < 2 || bh < 2) {
    ert_warning(
        "egp_SpatialGraph::paint( const egr_Graphics&, int32, int32, int32, bool "
        "): width (%d) or height (%d) of bounding box illegal, unable to expand",
        bw, bh);
    return;
  }
  // Pixel distances, not counts, are matched: a box from 0 to 9 drawn 100 wide gives 99 / 9 = 11,
  // and x 9 lands on pixel 99. The two directions scale independently, so proportions may change.
  const double fx = static_cast<double>(widthA - 1) / (bw - 1);
  const double fy = static_cast<double>(heightA - 1) / (bh - 1);
  paintWith(graphicsA, widthA <= 64 ? 1 : 2,
            [&](const ets_Float3DVec& pA, int32& xOutA, int32& yOutA) {
              xOutA = xA + pixel((pA.xE - box.vecMinE.xE) * fx);
              yOutA = yA + pixel((pA.yE - box.vecMinE.yE) * fy);
            });
}

// Draws each axis as a line from the graph's centre, 32 pixels for unit length. Only x and y are
// used, so an axis pointing along z shrinks to a point.
void egp_SpatialGraph::displayPrincipalAxes(int32 xA, int32 yA,
                                            const egr_Graphics& graphicsA) const {
  const ets_Float3DVec c = center(kAll);
  const ets_Float3DVec cols[3] = {principalMatE.xCol(), principalMatE.yCol(),
                                  principalMatE.zCol()};
  const int colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 255, 255}};
  for (int k = 0; k < 3; ++k) {
    graphicsA.setColor(colours[k][0], colours[k][1], colours[k][2]);
    graphicsA.drawLine(pixel(c.xE) + xA, pixel(c.yE) + yA,
                       pixel(c.xE + 32 * cols[k].xE) + xA,
                       pixel(c.yE + 32 * cols[k].yE) + yA);
  }
}

void egp_SpatialGraph::displayDetailed(const egr_Graphics& graphicsA, int32 xA,
                                       int32 yA) const {
  // The axes go first, which leaves edges and node marks visible above them.
  displayPrincipalAxes(xA, yA, graphicsA);
  paint(graphicsA, xA, yA);
}
