/*
 * Implements a triangle given by three 3D corners: copying, comparing, storing as text or binary,
 * and geometry. The corners p1E, p2E and p3E are the state the methods here work on, set by
 * assignment, read, rawInit or create, and the geometry is computed from them afresh at each call.
 * Their order matters, since prjAlt pairs corners by position and baseIndex answers with a
 * position. The XY methods work on the x and y coordinates alone.
 */
#include "Kernel/common/src/Tensor/Triangle.h"

#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"

namespace {

// Positive when vA points counterclockwise from uA, negative when clockwise and zero when they are
// parallel: (1, 0) and (0, 1) give 1.
float cross(const ets_Float2DVec& uA, const ets_Float2DVec& vA) {
  return uA.xE * vA.yE - uA.yE * vA.xE;
}

float smallest(float aA, float bA, float cA) {
  float m = aA < bA ? aA : bA;
  return cA < m ? cA : m;
}

float largest(float aA, float bA, float cA) {
  float m = aA > bA ? aA : bA;
  return cA > m ? cA : m;
}

// The point arrays come with mesh files: every index is checked before
// anything is taken.
template <class A>
void checkIndices(const ets_Int3DVec& indexA, const A& pointsA, const char* signatureA) {
  for (int32 index : {indexA.xE, indexA.yE, indexA.zE}) {
    // An empty array refuses every index, and its message then shows the range as [0, -1].
    if (index < 0 || index >= pointsA.size()) {
      throw ert_RangeError("%s: index %i is outside [0, %i]", signatureA, index,
                           pointsA.size() - 1);
    }
  }
}

}  // namespace

ebs_Object& ets_Triangle3D::operator=(const ebs_Object& objectA) {
  if (objectA.is(ets_TRIANGLE3D_ID)) {
    if (auto* t = dynamic_cast<const ets_Triangle3D*>(&objectA)) return operator=(*t);
  }
  // Nothing is returned after this call, so the function relies on it throwing.
  throwCannotConvert(
      "ebs_Object& ets_Triangle3D::operator=( const ebs_Object& objectA ) : cannot "
      "convert class '%s&' into '%s&'",
      objectA);
}

ets_Triangle3D& ets_Triangle3D::operator=(const ets_Triangle3D& triangleA) {
  if (&triangleA == this) return *this;
  p1E = triangleA.p1E;
  p2E = triangleA.p2E;
  p3E = triangleA.p3E;
  return *this;
}

bool ets_Triangle3D::operator==(const ebs_Object& objectA) const {
  // An object of another class compares unequal instead of raising an error, unlike in assignment.
  if (!objectA.is(ets_TRIANGLE3D_ID)) return false;
  const ets_Triangle3D* other = dynamic_cast<const ets_Triangle3D*>(&objectA);
  return other != nullptr && p1E == other->p1E && p2E == other->p2E && p3E == other->p3E;
}

const ebs_ClassId& ets_Triangle3D::pid() const {
  return ebs_classOf<ets_TRIANGLE3D_ID>();
}

esm_OutStream& ets_Triangle3D::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  // The binary form has no labels: the corners are told apart only by their order, which read must
  // repeat.
  if (!outA.text()) {
    p1E.write(outA);
    p2E.write(outA);
    return p3E.write(outA);
  }
  outA.write("{");
  outA.write('\n');
  esm_ind(outA);
  const char* const labels[3] = {"p1 = ", "p2 = ", "p3 = "};
  const ets_Float3DVec* corners[3] = {&p1E, &p2E, &p3E};
  for (int32 i = 0; i < 3; ++i) {
    outA.write(labels[i]);
    corners[i]->write(outA);
    outA.write('\n');
  }
  esm_uind(outA);
  outA.write("}");
  return outA.write('\n');
}

esm_InStream& ets_Triangle3D::read(esm_InStream& inA) {
  readChecked(inA);
  ebs_version(inA, pid(), 100, true);
  // Read into copies: a failure leaves the triangle as it was, and a key
  // that is missing keeps its corner.
  ets_Float3DVec p1 = p1E, p2 = p2E, p3 = p3E;
  if (!inA.text()) {
    p1.read(inA);
    p2.read(inA);
    p3.read(inA);
  } else {
    inA.check("{");
    while (!inA.take("}")) {
      // Keys may come in any order, and a repeated key replaces the earlier value. If a pass takes
      // nothing, the position has not moved, and the error ends what would otherwise be an endless
      // loop.
      int64 before = inA.tellg();
      if (inA.take("p1")) {
        inA.check("=");
        p1.read(inA);
      }
      if (inA.take("p2")) {
        inA.check("=");
        p2.read(inA);
      }
      if (inA.take("p3")) {
        inA.check("=");
        p3.read(inA);
      }
      if (inA.tellg() == before) inA.parseError("'}' expected");
    }
  }
  // Reached only when everything has been read, so the three corners change together.
  p1E = p1;
  p2E = p2;
  p3E = p3;
  return inA;
}

ets_Triangle3D& ets_Triangle3D::rawInit() {
  p1E = p2E = p3E = ets_Float3DVec();
  return *this;
}

ets_Triangle3D& ets_Triangle3D::create(const ets_Int3DVec& indexA,
                                       const ets_Float3DVecArr& pointsA) {
  checkIndices(indexA, pointsA,
               "ets_Triangle3D& ets_Triangle3D::create( const ets_Int3DVec& indexA, "
               "const ets_Float3DVecArr& vecArrA )");
  // All three indices have passed the check by now, so a refused create keeps the old corners.
  p1E = pointsA[indexA.xE];
  p2E = pointsA[indexA.yE];
  p3E = pointsA[indexA.zE];
  return *this;
}

ets_Triangle3D& ets_Triangle3D::create(const ets_Int3DVec& indexA,
                                       const ets_Float2DVecArr& pointsA) {
  checkIndices(indexA, pointsA,
               "ets_Triangle3D& ets_Triangle3D::create( const ets_Int3DVec& indexA, "
               "const ets_Float2DVecArr& vecArrA )");
  p1E = ets_Float3DVec(pointsA[indexA.xE]);
  p2E = ets_Float3DVec(pointsA[indexA.yE]);
  p3E = ets_Float3DVec(pointsA[indexA.zE]);
  return *this;
}

// The factor is a third rounded to six digits, so the centre is close but not exact: three corners
// at x = 3 give about 2.999997.
ets_Float3DVec ets_Triangle3D::center() const { return (p1E + p2E + p3E) * 0.333333f; }

ets_Float3DVec ets_Triangle3D::surfaceVec() const { return (p2E - p1E) % (p3E - p2E); }

ets_FloatRect ets_Triangle3D::boundingBoxXY() const {
  return ets_FloatRect(smallest(p1E.xE, p2E.xE, p3E.xE), smallest(p1E.yE, p2E.yE, p3E.yE),
                       largest(p1E.xE, p2E.xE, p3E.xE), largest(p1E.yE, p2E.yE, p3E.yE));
}

// The point is inside when it lies on the same side of all three edges, whichever way the corners
// run. A point exactly on an edge gives 0, which counts as not positive: it is outside a
// counterclockwise triangle and inside a clockwise one.
bool ets_Triangle3D::insideXY(const ets_Float2DVec& pA) const {
  ets_Float2DVec a = p1E.xy(), b = p2E.xy(), c = p3E.xy();
  bool c1 = cross(b - a, pA - a) > 0;
  bool c2 = cross(c - b, pA - b) > 0;
  bool c3 = cross(a - c, pA - c) > 0;
  return c1 == c2 && c2 == c3;
}

// Finds the XY transform that takes each corner of this triangle to the same corner of otherA. The
// edges from the first corner form the columns of s and d, so d * inverse(s) maps edge to edge,
// and b - m * a then brings the first corners together. From (0, 0), (1, 0), (0, 1) to (2, 3), (4,
// 3), (2, 6) this scales by 2 and 3 and shifts by (2, 3). This triangle needs a non-zero area in
// XY for s to have an inverse.
ets_Float2DAlt ets_Triangle3D::prjAlt(const ets_Triangle3D& otherA) const {
  ets_Float2DVec a = p1E.xy(), e1 = p2E.xy() - a, e2 = p3E.xy() - a;
  ets_Float2DVec b = otherA.p1E.xy(), f1 = otherA.p2E.xy() - b, f2 = otherA.p3E.xy() - b;
  ets_Float2DMat s(e1.xE, e2.xE, e1.yE, e2.yE);
  ets_Float2DMat d(f1.xE, f2.xE, f1.yE, f2.yE);
  ets_Float2DMat m = d * s.inverted();
  return ets_Float2DAlt(b - m * a, m);
}

// Returns the position, from 0, of the corner whose angle is nearest to 90 degrees. k0, k1 and k2
// are the absolute cosines at p1E, p2E and p3E, and the smallest wins; on a tie the earlier corner
// does. For (0, 0, 0), (1, 0, 0), (1, 1, 0) they are about 0.71, 0 and 0.71, which gives 1.
int32 ets_Triangle3D::baseIndex() const {
  ets_Float3DVec u = (p1E - p2E).normalized();
  ets_Float3DVec v = (p2E - p3E).normalized();
  ets_Float3DVec w = (p3E - p1E).normalized();
  float k0 = std::fabs(u * w);
  float k1 = std::fabs(u * v);
  float k2 = std::fabs(w * v);
  if ((k0 < k1 ? k0 : k1) > k2) return 2;
  return k0 > k1 ? 1 : 0;
}
