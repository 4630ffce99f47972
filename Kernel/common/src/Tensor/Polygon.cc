/*
 * Geometry on closed polygons kept as vertex arrays, where the last vertex joins the first. Hit
 * testing and the mapping between a frame and a grid are written once as a template for float and
 * int coordinates. The float polygon adds measures and transformations, and most of the latter
 * read a source polygon that may be the object itself. The int polygon can be thinned out:
 * omissionArcError prices each vertex, indexSmallest finds the cheapest, and simplify removes it
 * until the price exceeds the tolerance.
 */
#include "Kernel/common/src/Tensor/Polygon.h"

#include <cmath>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"

namespace {

// Grid results: float coordinates as computed, int coordinates truncated
// toward zero.
inline float fromFloat(float valueA, float*) { return valueA; }
// The pointer is never read; its type alone selects the overload, so callers pass a null T
// pointer.
inline int32 fromFloat(float valueA, int32*) { return ebs_truncToInt32(valueA); }

const float kLargestFloat = 3.4028235e38f;

// A not-a-number fails both comparisons and passes through unchanged.
float clampCosine(float cA) { return cA > 1 ? 1.0f : cA < -1 ? -1.0f : cA; }

}  // namespace

#define ETS_POLYGON_TEMPLATE \
  template <class Base, class V, class T, class Self, class Rect, uint32 IdA>
#define ETS_POLYGON ets_PolygonT<Base, V, T, Self, Rect, IdA>

// Counts the edges met by a ray from the point towards larger x; an odd count means inside. In the
// square from (0, 0) to (4, 4) the point (1, 1) meets the edge at x = 4 but not the one at x = 0,
// so the count is 1.
ETS_POLYGON_TEMPLATE
bool ETS_POLYGON::contains(T xA, T yA) const {
  using ets_vec_internal::sub;
  if (sizeE < 3) return false;
  int32 crossings = 0;
  for (int32 i = 1; i <= sizeE; ++i) {
    const V& p = arrPtrE[i - 1];
    const V& q = arrPtrE[i == sizeE ? 0 : i];
    float d = static_cast<float>(sub(p.yE, q.yE));
    // This also keeps the division below away from a zero divisor.
    if (std::fabs(d) < 1e-20f) continue;  // horizontal
    float t = static_cast<float>(sub(p.yE, yA)) / d;
    // The negated test skips a t that is not a number as well.
    if (!(t >= 0 && t < 1)) continue;
    float xc = static_cast<float>(p.xE) + t * static_cast<float>(sub(q.xE, p.xE));
    if (xc >= static_cast<float>(xA)) ++crossings;
  }
  return (crossings & 1) != 0;
}

// Maps frame coordinates to grid coordinates, with the frame minimum going to 0 and the maximum to
// wA or hA. For a frame from x = 10 to 30 and wA = 100 the factor is 5, so x = 14 becomes 20.
ETS_POLYGON_TEMPLATE
Self& ETS_POLYGON::rescale(const Self& srcA, const Rect& rectA, int32 wA, int32 hA) {
  using ets_vec_internal::sub;
  T dx = sub(rectA.vecMaxE.xE, rectA.vecMinE.xE);
  T dy = sub(rectA.vecMaxE.yE, rectA.vecMinE.yE);
  // A zero frame extent would convert an infinite or undefined factor to
  // int; the float polygon keeps the IEEE results.
  if (std::is_same<T, int32>::value && (dx == 0 || dy == 0)) {
    throw ert_RangeError(
        "%s& %s::rescale( const %s& srcA, const %s& rectA, int32 wA, int32 hA ): "
        "frame has zero width or height",
        pid().nameE, pid().nameE, pid().nameE, rectA.pid().nameE);
  }
  float fx = static_cast<float>(wA) / static_cast<float>(dx);
  float fy = static_cast<float>(hA) / static_cast<float>(dy);
  // When working in place the vertex count is already right, and the old vertices are still needed
  // as input.
  if (&srcA != this) size(srcA.sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) {
    const V s = srcA.arrPtrE[i];
    arrPtrE[i] = V(fromFloat(fx * static_cast<float>(sub(s.xE, rectA.vecMinE.xE)),
                             static_cast<T*>(nullptr)),
                   fromFloat(fy * static_cast<float>(sub(s.yE, rectA.vecMinE.yE)),
                             static_cast<T*>(nullptr)));
  }
  return self();
}

// The reverse mapping: with the frame from 10 to 30 and wA = 100, grid x = 20 becomes 20 * 0.2 +
// 10 = 14. Int polygons lose fractions in both directions, so a round trip need not restore them.
ETS_POLYGON_TEMPLATE
Self& ETS_POLYGON::invRescale(const Self& srcA, const Rect& rectA, int32 wA, int32 hA) {
  using ets_vec_internal::sub;
  // Here the grid size is the divisor, so it is the one tested; float polygons go on with IEEE
  // results.
  if (std::is_same<T, int32>::value && (wA == 0 || hA == 0)) {
    throw ert_RangeError(
        "%s& %s::invRescale( const %s& srcA, const %s& rectA, int32 wA, int32 hA "
        "): grid size %i x %i has no cells",
        pid().nameE, pid().nameE, pid().nameE, rectA.pid().nameE, wA, hA);
  }
  float gx = static_cast<float>(sub(rectA.vecMaxE.xE, rectA.vecMinE.xE)) /
             static_cast<float>(wA);
  float gy = static_cast<float>(sub(rectA.vecMaxE.yE, rectA.vecMinE.yE)) /
             static_cast<float>(hA);
  float mx = static_cast<float>(rectA.vecMinE.xE);
  float my = static_cast<float>(rectA.vecMinE.yE);
  if (&srcA != this) size(srcA.sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) {
    const V s = srcA.arrPtrE[i];
    arrPtrE[i] = V(fromFloat(gx * static_cast<float>(s.xE) + mx, static_cast<T*>(nullptr)),
                   fromFloat(gy * static_cast<float>(s.yE) + my, static_cast<T*>(nullptr)));
  }
  return self();
}

// The member bodies are in this source file, so both polygon kinds have to be instantiated here.
template class ets_PolygonT<ets_Float2DVecArr, ets_Float2DVec, float, ets_FloatPolygon,
                            ets_FloatRect, ets_FLOAT_POLYGON_ID>;
template class ets_PolygonT<ets_Int2DVecArr, ets_Int2DVec, int32, ets_IntPolygon,
                            ets_IntRect, ets_INT_POLYGON_ID>;

// ---- ets_FloatPolygon

ets_FloatPolygon::ets_FloatPolygon(const ets_IntPolygon& polygonA) { operator=(polygonA); }

ets_FloatPolygon& ets_FloatPolygon::operator=(const ets_IntPolygon& polygonA) {
  ets_Float2DVecArr::operator=(polygonA);
  return *this;
}

// Sums the cross products of successive vertices and halves the sum. The corners (0, 0), (2, 0),
// (2, 1), (0, 1) give 0 + 2 + 2 + 0, hence 2. The reverse order gives -2, so callers who need a
// size must take the absolute value.
float ets_FloatPolygon::area() const {
  if (sizeE < 3) return 0;
  float s = 0;
  for (int32 i = 1; i <= sizeE; ++i) {
    const ets_Float2DVec& p = arrPtrE[i - 1];
    const ets_Float2DVec& q = arrPtrE[i == sizeE ? 0 : i];
    s += p.xE * q.yE - p.yE * q.xE;
  }
  return s * 0.5f;
}

// Includes the closing edge. One vertex gives 0, and two vertices count their distance twice,
// there and back.
float ets_FloatPolygon::circumference() const {
  float sum = 0;
  for (int32 i = 0; i < sizeE; ++i) {
    const ets_Float2DVec& next = arrPtrE[i + 1 == sizeE ? 0 : i + 1];
    sum = static_cast<float>(sum + (next - arrPtrE[i]).norm());
  }
  return sum;
}

// The mean of the vertices, not the centroid of the area: closely spaced vertices pull it towards
// them.
ets_Float2DVec ets_FloatPolygon::center() const {
  ets_Float2DVec sum;
  for (int32 i = 0; i < sizeE; ++i) sum += arrPtrE[i];
  if (sizeE > 0) sum *= static_cast<float>(1.0 / sizeE);
  return sum;
}

// Without vertices the start values remain, giving a box whose minimum lies above its maximum.
// Coordinates that are not numbers fail the comparisons and are passed over.
ets_FloatRect ets_FloatPolygon::boundingBox() const {
  ets_Float2DVec lo(kLargestFloat, kLargestFloat), hi(-kLargestFloat, -kLargestFloat);
  for (int32 i = 0; i < sizeE; ++i) {
    const ets_Float2DVec& v = arrPtrE[i];
    if (v.xE < lo.xE) lo.xE = v.xE;
    if (v.yE < lo.yE) lo.yE = v.yE;
    if (v.xE > hi.xE) hi.xE = v.xE;
    if (v.yE > hi.yE) hi.yE = v.yE;
  }
  return ets_FloatRect(lo, hi);
}

// Finds the point at distance sA along the outline from vertex 0, after taking off whole rounds.
// On a square of side 2, sA = 11 leaves 11 - 8 = 3; the first edge uses up 2, and the result is
// the middle of the second edge.
ets_Float2DVec ets_FloatPolygon::position(float sA) const {
  if (sizeE == 0) {
    throw ert_RangeError(
        "ets_Float2DVec ets_FloatPolygon::position( float posA ) const: polygon has "
        "no vertices");
  }
  float total = circumference();
  float r = sA - static_cast<float>(ebs_truncToInt32(sA / total)) * total;
  ets_Float2DVec e;
  float length = 0;
  int32 base = 0;
  for (; base < sizeE; ++base) {
    e = arrPtrE[base + 1 == sizeE ? 0 : base + 1] - arrPtrE[base];
    length = static_cast<float>(e.norm());
    // The strict comparison sends a remainder equal to the edge length on to the next vertex and
    // steps over edges of zero length.
    if (length > r) break;
    r -= length;
  }
  // Rounding can leave a small remainder after the last edge; base then equals sizeE and wraps to
  // the first vertex, where the outline closes.
  const ets_Float2DVec& vertex = arrPtrE[base == sizeE ? 0 : base];
  if (std::fabs(length) < 1e-20f) return vertex;
  return vertex + (r / length) * e;
}

// cA is the fixed point: with cA at 1 and factor 2, a coordinate 5 becomes (5 - 1) * 2 + 1 = 9.
ets_FloatPolygon& ets_FloatPolygon::scale(float fA, const ets_Float2DVec& cA,
                                          const ets_FloatPolygon& srcA) {
  if (&srcA != this) size(srcA.sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = (srcA.arrPtrE[i] - cA) * fA + cA;
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::scaleX(float fA, const ets_Float2DVec& cA,
                                           const ets_FloatPolygon& srcA) {
  // The whole source is copied first because the loop rewrites x alone and y must come from the
  // source.
  copyFrom(srcA);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].xE = (arrPtrE[i].xE - cA.xE) * fA + cA.xE;
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::scaleY(float fA, const ets_Float2DVec& cA,
                                           const ets_FloatPolygon& srcA) {
  copyFrom(srcA);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].yE = (arrPtrE[i].yE - cA.yE) * fA + cA.yE;
  return *this;
}

// Turns by angleA radians about cA; a quarter turn takes the offset (1, 0) to (0, 1).
ets_FloatPolygon& ets_FloatPolygon::rotate(float angleA, const ets_Float2DVec& cA,
                                           const ets_FloatPolygon& srcA) {
  float s = std::sin(angleA), k = std::cos(angleA);
  if (&srcA != this) size(srcA.sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) {
    // The offset is taken before the vertex is written, so both new coordinates use the old ones
    // even in place. The sums run in double and are rounded to float at the end.
    ets_Float2DVec d = srcA.arrPtrE[i] - cA;
    arrPtrE[i] = ets_Float2DVec(
        static_cast<float>(static_cast<double>(cA.xE) + static_cast<double>(k) * d.xE -
                           static_cast<double>(s) * d.yE),
        static_cast<float>(static_cast<double>(cA.yE) + static_cast<double>(s) * d.xE +
                           static_cast<double>(k) * d.yE));
  }
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::move(const ets_Float2DVec& vA,
                                         const ets_FloatPolygon& srcA) {
  copyFrom(srcA);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] += vA;
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::transform(const ets_Float2DAlt& altA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = altA * arrPtrE[i];
  return *this;
}

// ---- ets_IntPolygon

ets_IntPolygon& ets_IntPolygon::operator+=(const ets_Int2DVec& vA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] += vA;
  return *this;
}

// The price of dropping vertex b between a and d: each edge at b times the angle by which it must
// turn to lie on the chord from a to d. For (0, 0), (1, 1), (2, 0) both edges are 1.414 long and
// both angles 0.785, so the price is about 2.22. A vertex on the straight line between its
// neighbours costs 0.
float ets_IntPolygon::omissionArcError(const ert_TmplList<ets_Int2DVec>& listA,
                                       int32 iA) const {
  int32 count = listA.size();
  const ets_Int2DVec a = listA[ebs_wrapAround(iA - 1, count)];
  const ets_Int2DVec b = listA[iA];
  const ets_Int2DVec d = listA[ebs_wrapAround(iA + 1, count)];
  float in = static_cast<float>((b - a).norm());
  float out = static_cast<float>((d - b).norm());
  float chord = static_cast<float>((a - d).norm());
  // A vertex that coincides with a neighbour can go for free, and its zero length must not reach
  // the divisions below.
  if (std::fabs(in) < 1e-20f || std::fabs(out) < 1e-20f) return 0;
  if (std::fabs(chord) < 1e-20f) return 6.2831855f;  // the tip of a spike
  // Law of cosines for the angle at d, opposite the edge from a to b; the next line does the same
  // for the angle at a.
  float cosD = (out * out + chord * chord - in * in) / (2 * out * chord);
  float cosA = (in * in + chord * chord - out * out) / (2 * chord * in);
  // On a straight run rounding can push a cosine just past 1; unclamped, the
  // arc cosine would make a free removal cost NaN and block it for good.
  float atD = std::acos(clampCosine(cosD));
  float atA = std::acos(clampCosine(cosA));
  return in * atA + out * atD;
}

// Among equal values the first wins. A not-a-number in first place stays selected, since nothing
// compares below it.
int32 ets_IntPolygon::indexSmallest(const ert_TmplList<float>& floatListA) const {
  if (floatListA.size() == 0) {
    throw ert_RangeError(
        "int32 ets_IntPolygon::indexSmallest( const ert_TmplList<float>& "
        "floatListA ) const: float list is empty");
  }
  int32 smallest = 0;
  float value = floatListA[0];
  for (int32 i = 1; i < floatListA.size(); ++i) {
    if (floatListA[i] < value) {
      value = floatListA[i];
      smallest = i;
    }
  }
  return smallest;
}

// Removes one vertex at a time, cheapest first. The tolerance is held against each single price,
// not their sum, and fewer than three vertices are left alone.
ets_IntPolygon& ets_IntPolygon::simplify(float toleranceA) {
  if (sizeE < 3) return *this;
  ert_TmplList<ets_Int2DVec> vertices;
  for (int32 i = 0; i < sizeE; ++i) vertices.add(arrPtrE[i]);
  ert_TmplList<float> errors;
  // errors[i] always belongs to vertices[i], so both lists must lose the same index together.
  for (int32 i = 0; i < sizeE; ++i) errors.add(omissionArcError(vertices, i));
  for (;;) {
    int32 k = indexSmallest(errors);
    if (!(toleranceA >= errors[k])) break;  // a NaN cost stops as well
    vertices.remove(k);
    errors.remove(k);
    int32 m = vertices.size();
    // Only the two neighbours of the removed vertex have changed prices. They now sit at k - 1 and
    // k, with wrapping: after removing index 0 of five, they are at 3 and 0.
    int32 j = ebs_wrapAround(k - 1, m);
    int32 j2 = ebs_wrapAround(j + 1, m);
    errors[j] = omissionArcError(vertices, j);
    errors[j2] = omissionArcError(vertices, j2);
    // Thinning ends at two vertices, so a generous tolerance can reduce a polygon to a line.
    if (m <= 2) break;
  }
  // The array is resized and refilled only if something was removed.
  if (vertices.size() < sizeE) {
    size(vertices.size(), false);
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = vertices[i];
  }
  return *this;
}

// ---- pointers

template <class P>
ets_PolygonPtrT<P>& ets_PolygonPtrT<P>::load(esm_InStream& inA) {
  this->readFresh(inA);
  return *this;
}

// Opens the file with its encoding detected and hands over to the stream form. The local stream
// ends with this call, while the returned reference is the pointer object itself.
template <class P>
ets_PolygonPtrT<P>& ets_PolygonPtrT<P>::load(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  return load(in);
}

template class ets_PolygonPtrT<ets_FloatPolygon>;
template class ets_PolygonPtrT<ets_IntPolygon>;
