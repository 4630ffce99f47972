#ifndef KERNEL_COMMON_SRC_TENSOR_RECT_H_
#define KERNEL_COMMON_SRC_TENSOR_RECT_H_

#include "Kernel/common/src/Basic/Object.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "Kernel/common/src/Tensor/SmallVec.h"

// Axis-parallel rectangles given by a minimum and a maximum corner. They
// cover the half-open ranges min.x <= x < max.x and min.y <= y < max.y;
// nothing keeps min <= max (transform and direct initialisation may break
// it). Stored without a version: the class header, then text
// "vecMin = ( x, y ) vecMax = ( x, y ) ", binary the four coordinates.

class ets_IntRect;

template <class T, class V, class Self, uint32 IdA>
class ets_RectT : public ebs_Stored<Self, IdA> {
 public:
  V vecMinE;
  V vecMaxE;

  ets_RectT() {}
  ets_RectT(const V& minA, const V& maxA) : vecMinE(minA), vecMaxE(maxA) {}
  ~ets_RectT() override {}

  using ebs_Object::operator==;
  using ebs_Stored<Self, IdA>::pid;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);

  Self& init(T minXA, T minYA, T maxXA, T maxYA) {
    vecMinE = V(minXA, minYA);
    vecMaxE = V(maxXA, maxYA);
    return self();
  }
  Self& init(const V& minA, const V& maxA) {
    vecMinE = minA;
    vecMaxE = maxA;
    return self();
  }

  // Corners compared with the vectors' equality (relative tolerance for
  // float, exact for int).
  bool operator==(const Self& rectA) const {
    return vecMinE == rectA.vecMinE && vecMaxE == rectA.vecMaxE;
  }
  bool operator!=(const Self& rectA) const { return !operator==(rectA); }

  bool contains(T xA, T yA) const {
    return xA >= vecMinE.xE && xA < vecMaxE.xE && yA >= vecMinE.yE && yA < vecMaxE.yE;
  }
  bool contains(const V& vA) const { return contains(vA.xE, vA.yE); }

  // The common part of aA and bA (either may be this rectangle); an empty
  // overlap keeps max == min on its axis.
  Self& intersection(const Self& aA, const Self& bA);
  Self intersection(const Self& rectA) const {
    Self result;
    result.intersection(self(), rectA);
    return result;
  }
  // The smallest rectangle holding aA and bA.
  Self& boundary(const Self& aA, const Self& bA);

  Self& operator+=(const V& vA) {
    vecMinE += vA;
    vecMaxE += vA;
    return self();
  }
  Self operator+(const V& vA) const {
    Self result(self());
    return result += vA;
  }
  // Grows (shrinks) by dA on every side; an axis that would turn inside out
  // collapses onto its maximum.
  Self& operator+=(T dA);
  Self& operator-=(T dA);

  // rectA re-expressed in a grid of widthA x heightA cells laid over frameA,
  // and back.
  Self& rescale(const Self& rectA, const ets_IntRect& frameA, int32 widthA,
                int32 heightA);
  Self& invRescale(const Self& rectA, const ets_IntRect& frameA, int32 widthA,
                   int32 heightA);

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
};

class ets_FloatRectObj;

class ets_FloatRect
    : public ets_RectT<float, ets_Float2DVec, ets_FloatRect, ets_FLOAT_RECT_ID> {
 public:
  ets_FloatRect() {}
  ets_FloatRect(const ets_IntRect& rectA);
  explicit ets_FloatRect(const ebs_Object& objectA) { operator=(objectA); }
  ets_FloatRect(const ets_Float2DVec& minA, const ets_Float2DVec& maxA)
      : ets_RectT(minA, maxA) {}
  ets_FloatRect(float minXA, float minYA, float maxXA, float maxYA) {
    init(minXA, minYA, maxXA, maxYA);
  }
  ets_FloatRect(const ets_Float2DVec& centreA, float widthA, float heightA) {
    init(centreA, widthA, heightA);
  }
  ~ets_FloatRect() override {}

  using ets_RectT::init;
  ets_FloatRect& init(const ets_Float2DVec& centreA, float widthA, float heightA);

  ets_FloatRect& operator=(const ets_IntRect& rectA);
  // Takes ets_FloatRect, ets_IntRect and ets_FloatRectObj.
  ebs_Object& operator=(const ebs_Object& objectA) override;

  using ets_RectT::operator+=;
  using ets_RectT::operator+;
  ets_FloatRect operator+(float dA) const {
    ets_FloatRect result(*this);
    return result += dA;
  }
  // Scales about the centre.
  ets_FloatRect& operator*=(float sA);
  ets_FloatRect operator*(float sA) const {
    ets_FloatRect result(*this);
    return result *= sA;
  }
  // Reads this rectangle as fractions of rectA: 0 is rectA's minimum, 1 its
  // maximum.
  ets_FloatRect& operator*=(const ets_FloatRect& rectA);
  ets_FloatRect operator*(const ets_FloatRect& rectA) const {
    ets_FloatRect result(*this);
    return result *= rectA;
  }
  // The unit square expressed in this rectangle's frame; a zero extent maps
  // to 0 ... 1.
  ets_FloatRect& invert();

  ets_Float2DVec center() const;
  float diameter() const;
  // Both corners mapped through altA; they are not re-sorted.
  ets_FloatRect& transform(const ets_Float2DAlt& altA);
  // The transform of the given kind that maps this rectangle onto rectA.
  ets_Float2DAlt alt(const ets_FloatRect& rectA, ets_AltType typeA) const;
};

class ets_IntRect : public ets_RectT<int32, ets_Int2DVec, ets_IntRect, ets_INT_RECT_ID> {
 public:
  ets_IntRect() {}
  // Each coordinate truncated toward zero.
  ets_IntRect(const ets_FloatRect& rectA) { operator=(rectA); }
  explicit ets_IntRect(const ebs_Object& objectA) { operator=(objectA); }
  ets_IntRect(const ets_Int2DVec& minA, const ets_Int2DVec& maxA)
      : ets_RectT(minA, maxA) {}
  ets_IntRect(int32 minXA, int32 minYA, int32 maxXA, int32 maxYA) {
    init(minXA, minYA, maxXA, maxYA);
  }
  ets_IntRect(const ets_Int2DVec& centreA, int32 widthA, int32 heightA) {
    init(centreA, widthA, heightA);
  }
  ~ets_IntRect() override {}

  using ets_RectT::init;
  // An odd size puts the extra pixel on the maximum side.
  ets_IntRect& init(const ets_Int2DVec& centreA, int32 widthA, int32 heightA);

  ets_IntRect& operator=(const ets_FloatRect& rectA);
  // Takes ets_IntRect and ets_FloatRect.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Both corners rounded by typeA; an unknown kind throws and changes
  // nothing.
  ets_IntRect& import(const ets_FloatRect& rectA, ebs_FloatConvType typeA);

  using ets_RectT::contains;
  // Whether ( x0, y0, x1, y1 ) lies inside (closed at the maximum side).
  bool contains(int32 x0A, int32 y0A, int32 x1A, int32 y1A) const {
    return x0A >= vecMinE.xE && y0A >= vecMinE.yE && x1A <= vecMaxE.xE &&
           y1A <= vecMaxE.yE;
  }
  // Rectangles that only touch do not intersect.
  bool intersects(const ets_IntRect& rectA) const;

  using ets_RectT::boundary;
  ets_IntRect& boundary(const ets_Int2DVec& pA, const ets_Int2DVec& qA);
  ets_IntRect& boundary(const ets_IntRect& rectA, const ets_Int2DVec& pA);

  using ets_RectT::operator+;
  ets_IntRect operator-(const ets_Int2DVec& vA) const {
    return ets_IntRect(vecMinE - vA, vecMaxE - vA);
  }
  // Scales about center(); each offset scaled in float and truncated.
  ets_IntRect& operator*=(float sA);
  ets_IntRect operator*(float sA) const {
    ets_IntRect result(*this);
    return result *= sA;
  }

  // The shifts round toward minus infinity.
  ets_Int2DVec center() const;
  float area() const;
};

// A float rectangle as a kernel object of its own.
class ets_FloatRectObj
    : public ebs_Stored<ets_FloatRectObj, ets_FLOAT_RECT_OBJ_ID> {
 public:
  ets_FloatRect rectE;

  ets_FloatRectObj() {}
  explicit ets_FloatRectObj(const ets_FloatRect& rectA) : rectE(rectA) {}
  ~ets_FloatRectObj() override {}

  // After the class header, the rectangle as a complete object.
  esm_OutStream& writeData(esm_OutStream& outA) const { return rectE.write(outA); }
  esm_InStream& readData(esm_InStream& inA) { return rectE.read(inA); }
  void free() override {}
};

class ets_FloatRectObjPtr : public ert_TmplPtr<ets_FloatRectObj> {
 public:
  // A new object read from the stream replaces the one held; when reading
  // fails the pointer keeps what it held.
  ets_FloatRectObjPtr& load(esm_InStream& inA);
  ets_FloatRectObjPtr& load(const char* fileA);
};

// A width and height pair. Text form "width =  w height = h ", binary two
// int32.
class ets_IntRectSize {
 public:
  int32 widthE;
  int32 heightE;

  ets_IntRectSize() : widthE(0), heightE(0) {}
  ets_IntRectSize(const ets_IntRectSize&) = default;
  ets_IntRectSize& operator=(const ets_IntRectSize&) = default;
  ~ets_IntRectSize() {}

  // Adds sizeA into this size, in place.
  ets_IntRectSize& operator+(const ets_IntRectSize& sizeA) {
    widthE = ets_vec_internal::add(widthE, sizeA.widthE);
    heightE = ets_vec_internal::add(heightE, sizeA.heightE);
    return *this;
  }
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

// True when the width or the height is exactly 0.
bool ets_zero(const ets_FloatRect& rectA);
bool ets_zero(const ets_IntRect& rectA);
void ets_setZero(ets_FloatRect& rectA);
void ets_setZero(ets_IntRect& rectA);

#endif  // KERNEL_COMMON_SRC_TENSOR_RECT_H_
