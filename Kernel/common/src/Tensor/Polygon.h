#ifndef KERNEL_COMMON_SRC_TENSOR_POLYGON_H_
#define KERNEL_COMMON_SRC_TENSOR_POLYGON_H_

#include <type_traits>

#include "Kernel/common/src/Runtime/TmplList.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/Tensor/SmallVecArr.h"

// Closed plane outlines: the vertices of a 2D vector array in outline order,
// the edge from the last vertex back to the first implied. Nothing enforces
// a vertex count, simplicity or an orientation; fewer than three vertices
// enclose nothing. Stored as the base array under the polygon's own class
// header.
template <class Base, class V, class T, class Self, class Rect, uint32 IdA>
class ets_PolygonT : public Base {
 public:
  using Base::arrPtrE;
  using Base::sizeE;
  using Base::size;
  using Base::write;
  using Base::read;

  ~ets_PolygonT() override {}
  void rawInit() {}
  const ebs_ClassId& pid() const override { return ebs_classOf<IdA>(); }
  esm_OutStream& write(esm_OutStream& outA) const override { return Base::write(outA); }
  esm_InStream& read(esm_InStream& inA) override { return Base::read(inA); }
  void free() override { Base::free(); }
  esm_OutStream& writeData(esm_OutStream& outA) const { return write(outA); }
  esm_InStream& readData(esm_InStream& inA) { return read(inA); }

  // Even-odd rule on the ray towards increasing x: a point on a
  // non-horizontal edge counts that edge as crossed, and the crossing at a
  // vertex belongs to the edge that starts there.
  bool contains(T xA, T yA) const;
  // srcA re-expressed in a grid of wA x hA cells laid over rectA, and back.
  Self& rescale(const Self& srcA, const Rect& rectA, int32 wA, int32 hA);
  Self& invRescale(const Self& srcA, const Rect& rectA, int32 wA, int32 hA);

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  // Four vertices: the minimum corner, (max x, min y), the maximum corner,
  // (min x, max y).
  template <class R>
  Self& assignRect(const R& rectA) {
    typedef typename std::decay<decltype(rectA.vecMinE)>::type Corner;
    size(4, false);
    arrPtrE[0] = V(rectA.vecMinE);
    arrPtrE[1] = V(Corner(rectA.vecMaxE.xE, rectA.vecMinE.yE));
    arrPtrE[2] = V(rectA.vecMaxE);
    arrPtrE[3] = V(Corner(rectA.vecMinE.xE, rectA.vecMaxE.yE));
    return self();
  }
  // A copy of srcA unless it is this polygon.
  void copyFrom(const Self& srcA) {
    if (&srcA != this) Base::Arr::operator=(srcA);
  }
};

class ets_IntPolygon;

class ets_FloatPolygon
    : public ets_PolygonT<ets_Float2DVecArr, ets_Float2DVec, float, ets_FloatPolygon,
                          ets_FloatRect, ets_FLOAT_POLYGON_ID> {
 public:
  ets_FloatPolygon() {}
  ets_FloatPolygon(const ets_FloatPolygon& polygonA) : ert_RefCounter(), ets_PolygonT() {
    Arr::operator=(polygonA);
  }
  explicit ets_FloatPolygon(const ets_FloatRect& rectA) { operator=(rectA); }
  explicit ets_FloatPolygon(const ets_IntRect& rectA) { operator=(rectA); }
  explicit ets_FloatPolygon(const ets_IntPolygon& polygonA);
  ~ets_FloatPolygon() override {}

  using ets_Float2DVecArr::operator=;
  ets_FloatPolygon& operator=(const ets_FloatPolygon& polygonA) {
    Arr::operator=(polygonA);
    return *this;
  }
  ets_FloatPolygon& operator=(const ets_FloatRect& rectA) { return assignRect(rectA); }
  ets_FloatPolygon& operator=(const ets_IntRect& rectA) { return assignRect(rectA); }
  ets_FloatPolygon& operator=(const ets_IntPolygon& polygonA);

  // Signed area: positive for counter-clockwise vertices in a frame whose y
  // axis points up.
  float area() const;
  float circumference() const;
  // The mean of the vertices; (0, 0) without vertices.
  ets_Float2DVec center() const;
  // From the smallest to the largest vertex coordinates: under half-open
  // containment the vertices on the maximum sides lie outside.
  ets_FloatRect boundingBox() const;
  // The point at distance sA along the outline from vertex 0 (negative
  // distances run backwards along the first edge's line). A polygon without
  // vertices throws ert_RangeError.
  ets_Float2DVec position(float sA) const;

  // Each of these makes this polygon srcA transformed (srcA may be this).
  ets_FloatPolygon& scale(float fA, const ets_Float2DVec& cA, const ets_FloatPolygon& srcA);
  ets_FloatPolygon& scaleX(float fA, const ets_Float2DVec& cA, const ets_FloatPolygon& srcA);
  ets_FloatPolygon& scaleY(float fA, const ets_Float2DVec& cA, const ets_FloatPolygon& srcA);
  // Counter-clockwise (y up) by angleA radians about cA.
  ets_FloatPolygon& rotate(float angleA, const ets_Float2DVec& cA,
                           const ets_FloatPolygon& srcA);
  ets_FloatPolygon& move(const ets_Float2DVec& vA, const ets_FloatPolygon& srcA);
  ets_FloatPolygon& transform(const ets_Float2DAlt& altA);
};

class ets_IntPolygon
    : public ets_PolygonT<ets_Int2DVecArr, ets_Int2DVec, int32, ets_IntPolygon, ets_IntRect,
                          ets_INT_POLYGON_ID> {
 public:
  ets_IntPolygon() {}
  ets_IntPolygon(const ets_IntPolygon& polygonA) : ert_RefCounter(), ets_PolygonT() {
    Arr::operator=(polygonA);
  }
  explicit ets_IntPolygon(const ets_FloatPolygon& polygonA) { operator=(polygonA); }
  explicit ets_IntPolygon(const ets_IntRect& rectA) { operator=(rectA); }
  explicit ets_IntPolygon(const ets_FloatRect& rectA) { operator=(rectA); }
  ~ets_IntPolygon() override {}

  using ets_Int2DVecArr::operator=;
  ets_IntPolygon& operator=(const ets_IntPolygon& polygonA) {
    Arr::operator=(polygonA);
    return *this;
  }
  // Coordinates truncated toward zero.
  ets_IntPolygon& operator=(const ets_FloatPolygon& polygonA) {
    ets_Int2DVecArr::operator=(polygonA);
    return *this;
  }
  ets_IntPolygon& operator=(const ets_IntRect& rectA) { return assignRect(rectA); }
  ets_IntPolygon& operator=(const ets_FloatRect& rectA) { return assignRect(rectA); }

  ets_IntPolygon& operator+=(const ets_Int2DVec& vA);

  // Removes vertices greedily, the cheapest first (lowest index among equal
  // costs), while the cheapest removal costs at most toleranceA; only the
  // neighbours of a removed vertex are re-evaluated. Stops at two vertices.
  ets_IntPolygon& simplify(float toleranceA);
  // The cost of omitting vertex iA of listA: each edge into and out of it
  // weighted by its angle to the chord that replaces them.
  float omissionArcError(const ert_TmplList<ets_Int2DVec>& listA, int32 iA) const;
  // The index of the first smallest value; an empty list throws
  // ert_RangeError.
  int32 indexSmallest(const ert_TmplList<float>& floatListA) const;
};

// Shared polygons loaded from a stream or a file.
template <class P>
class ets_PolygonPtrT : public ert_TmplPtr<P> {
 public:
  // A new polygon read from the stream replaces the one held; when reading
  // fails the pointer keeps what it held.
  ets_PolygonPtrT& load(esm_InStream& inA);
  ets_PolygonPtrT& load(const char* fileA);
};

typedef ets_PolygonPtrT<ets_FloatPolygon> ets_FloatPolygonPtr;
typedef ets_PolygonPtrT<ets_IntPolygon> ets_IntPolygonPtr;

#endif  // KERNEL_COMMON_SRC_TENSOR_POLYGON_H_
