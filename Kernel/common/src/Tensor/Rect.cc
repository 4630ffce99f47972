/*
 * Implements axis-aligned rectangles with float or int32 coordinates, each kept as a minimum and a
 * maximum corner. What both coordinate types share is written once as a template and instantiated
 * for the two classes; conversions, scaling about the centre and fitting one rectangle to another
 * follow per class. New corners are mostly worked out in full before init() stores them, so a
 * rectangle can be source and target of the same call. A width and height record with its own
 * stream form and a few tests for zero extent complete it.
 */
#include "Kernel/common/src/Tensor/Rect.h"

#include <cmath>
#include <type_traits>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

namespace {

// Grid results: float coordinates are rounded from double, int coordinates
// truncated toward zero.
inline float fromDouble(double valueA, float*) { return static_cast<float>(valueA); }
// The pointer is only a type tag: callers pass a null T*, and overload resolution picks the
// conversion that returns T.
inline int32 fromDouble(double valueA, int32*) { return ebs_truncToInt32(valueA); }

// aA is returned unless bA is strictly smaller. A comparison with NaN is false, so for unordered
// floats the result is the first argument; maxOf() behaves the same way.
template <class T>
T minOf(T aA, T bA) {
  return bA < aA ? bA : aA;
}
template <class T>
T maxOf(T aA, T bA) {
  return bA > aA ? bA : aA;
}

}  // namespace

// The out-of-class template members are headed by these two macros, so the parameter list here has
// to agree with the class declaration.
#define ETS_RECT_TEMPLATE template <class T, class V, class Self, uint32 IdA>
#define ETS_RECT ets_RectT<T, V, Self, IdA>

// Labels appear in the text form only; the binary form is the two vectors back to back. The
// minimum comes first in both, and readData() relies on that order.
ETS_RECT_TEMPLATE
esm_OutStream& ETS_RECT::writeData(esm_OutStream& outA) const {
  if (outA.text()) outA.write("vecMin = ");
  vecMinE.write(outA);
  if (outA.text()) outA.write(" vecMax = ");
  vecMaxE.write(outA);
  if (outA.text()) outA.write(" ");
  return outA;
}

// Both corners are read into locals first, so an exception from either read leaves the rectangle
// as it was.
ETS_RECT_TEMPLATE
esm_InStream& ETS_RECT::readData(esm_InStream& inA) {
  V minimum, maximum;
  if (inA.text()) inA.check("vecMin = ");
  minimum.read(inA);
  if (inA.text()) inA.check("vecMax = ");
  maximum.read(inA);
  init(minimum, maximum);
  return inA;
}

// Takes the larger minimum and the smaller maximum per axis. Where the sources do not overlap, the
// maximum is raised to the minimum: for 0..2 and 5..7 the values 5 and 2 become 5..5, an axis of
// zero extent at the start of the farther one.
ETS_RECT_TEMPLATE
Self& ETS_RECT::intersection(const Self& aA, const Self& bA) {
  V minimum(maxOf(aA.vecMinE.xE, bA.vecMinE.xE), maxOf(aA.vecMinE.yE, bA.vecMinE.yE));
  V maximum(minOf(aA.vecMaxE.xE, bA.vecMaxE.xE), minOf(aA.vecMaxE.yE, bA.vecMaxE.yE));
  if (maximum.xE < minimum.xE) maximum.xE = minimum.xE;
  if (maximum.yE < minimum.yE) maximum.yE = minimum.yE;
  return init(minimum, maximum);
}

// Covers both sources by their corners alone, so a rectangle without extent still counts: (0, 0,
// 0, 0) and (5, 5, 6, 6) give (0, 0, 6, 6).
ETS_RECT_TEMPLATE
Self& ETS_RECT::boundary(const Self& aA, const Self& bA) {
  V minimum(minOf(aA.vecMinE.xE, bA.vecMinE.xE), minOf(aA.vecMinE.yE, bA.vecMinE.yE));
  V maximum(maxOf(aA.vecMaxE.xE, bA.vecMaxE.xE), maxOf(aA.vecMaxE.yE, bA.vecMaxE.yE));
  return init(minimum, maximum);
}

// Moves each side outwards by dA, which widens an axis by 2 * dA. A negative dA shrinks, and if
// the sides pass each other the minimum is set to the maximum: 0..4 with -3 gives 3 and 1, stored
// as 1..1.
ETS_RECT_TEMPLATE
Self& ETS_RECT::operator+=(T dA) {
  using namespace ets_vec_internal;
  vecMinE = V(sub(vecMinE.xE, dA), sub(vecMinE.yE, dA));
  vecMaxE = V(add(vecMaxE.xE, dA), add(vecMaxE.yE, dA));
  if (vecMinE.xE > vecMaxE.xE) vecMinE.xE = vecMaxE.xE;
  if (vecMinE.yE > vecMaxE.yE) vecMinE.yE = vecMaxE.yE;
  return self();
}

// The inward counterpart of operator+=, with the same rule for sides that cross: 0..4 less 3 on
// each side ends as 1..1, at the new maximum and not at the old centre.
ETS_RECT_TEMPLATE
Self& ETS_RECT::operator-=(T dA) {
  using namespace ets_vec_internal;
  vecMinE = V(add(vecMinE.xE, dA), add(vecMinE.yE, dA));
  vecMaxE = V(sub(vecMaxE.xE, dA), sub(vecMaxE.yE, dA));
  if (vecMinE.xE > vecMaxE.xE) vecMinE.xE = vecMaxE.xE;
  if (vecMinE.yE > vecMaxE.yE) vecMinE.yE = vecMaxE.yE;
  return self();
}

// Maps frame coordinates to a grid of widthA x heightA cells laid over frameA. In a frame 10 wide
// with 5 columns, x = 3 gives 5 * 3 / 10 = 1.5, which the int32 form cuts to 1. Nothing is
// clamped, so points beyond the frame land beyond the grid, except that truncation toward zero
// brings x = -1, at -0.5, into column 0.
ETS_RECT_TEMPLATE
Self& ETS_RECT::rescale(const Self& rectA, const ets_IntRect& frameA, int32 widthA,
                        int32 heightA) {
  using namespace ets_vec_internal;
  int32 frameW = sub(frameA.vecMaxE.xE, frameA.vecMinE.xE);
  int32 frameH = sub(frameA.vecMaxE.yE, frameA.vecMinE.yE);
  // A zero frame extent would turn every int coordinate into the conversion
  // of an infinite or undefined quotient; the float form keeps IEEE results.
  if (std::is_same<T, int32>::value && (frameW == 0 || frameH == 0)) {
    throw ert_RangeError(
        "%s& %s::rescale( const %s& rectA, const ets_IntRect& frameA, int32 "
        "widthA, int32 heightA ): frame has zero width or height",
        pid().nameE, pid().nameE, pid().nameE);
  }
  T minX = T(frameA.vecMinE.xE), minY = T(frameA.vecMinE.yE);
  // The product is formed in double before the division, so a large grid times a large offset does
  // not overflow int32.
  auto x = [&](T valueA) {
    return fromDouble(double(widthA) * double(sub(valueA, minX)) / double(frameW),
                      static_cast<T*>(nullptr));
  };
  auto y = [&](T valueA) {
    return fromDouble(double(heightA) * double(sub(valueA, minY)) / double(frameH),
                      static_cast<T*>(nullptr));
  };
  // The four values are computed before init() runs, so rectA may be this rectangle.
  return init(x(rectA.vecMinE.xE), y(rectA.vecMinE.yE), x(rectA.vecMaxE.xE),
              y(rectA.vecMaxE.yE));
}

// Maps grid coordinates back into the frame. For int32 this does not undo rescale() exactly: x = 3
// in a frame 10 wide with 5 columns became 1, and 10 * 1 / 5 brings back 2.
ETS_RECT_TEMPLATE
Self& ETS_RECT::invRescale(const Self& rectA, const ets_IntRect& frameA, int32 widthA,
                           int32 heightA) {
  using namespace ets_vec_internal;
  // The divisors here are the grid sizes, so they are what must not be zero. A frame without
  // extent is accepted and sends the int32 coordinates to its minimum.
  if (std::is_same<T, int32>::value && (widthA == 0 || heightA == 0)) {
    throw ert_RangeError(
        "%s& %s::invRescale( const %s& rectA, const ets_IntRect& frameA, int32 "
        "widthA, int32 heightA ): grid size %i x %i has no cells",
        pid().nameE, pid().nameE, pid().nameE, widthA, heightA);
  }
  int32 frameW = sub(frameA.vecMaxE.xE, frameA.vecMinE.xE);
  int32 frameH = sub(frameA.vecMaxE.yE, frameA.vecMinE.yE);
  T minX = T(frameA.vecMinE.xE), minY = T(frameA.vecMinE.yE);
  // Truncation comes before the frame minimum is added. With a width of 10, 4 columns and a
  // minimum of -10, value 3 gives 7.5, cut to 7, then -3; truncating the sum -2.5 would give -2.
  auto x = [&](T valueA) {
    return add(fromDouble(double(frameW) * double(valueA) / double(widthA),
                          static_cast<T*>(nullptr)),
               minX);
  };
  auto y = [&](T valueA) {
    return add(fromDouble(double(frameH) * double(valueA) / double(heightA),
                          static_cast<T*>(nullptr)),
               minY);
  };
  return init(x(rectA.vecMinE.xE), y(rectA.vecMinE.yE), x(rectA.vecMaxE.xE),
              y(rectA.vecMaxE.yE));
}

// The template's members are defined in this source file, so other files can link against them
// only for the classes instantiated here. A further coordinate type needs its own line.
template class ets_RectT<float, ets_Float2DVec, ets_FloatRect, ets_FLOAT_RECT_ID>;
template class ets_RectT<int32, ets_Int2DVec, ets_IntRect, ets_INT_RECT_ID>;

// ---- ets_FloatRect

ets_FloatRect::ets_FloatRect(const ets_IntRect& rectA) { operator=(rectA); }

ets_FloatRect& ets_FloatRect::init(const ets_Float2DVec& centreA, float widthA,
                                   float heightA) {
  // Halving and offsetting are done in double, so each side is rounded to float once. Centre (1,
  // 2) with width 3 and height 4 gives (-0.5, 0, 2.5, 4).
  double halfW = widthA * 0.5, halfH = heightA * 0.5;
  return init(static_cast<float>(centreA.xE - halfW), static_cast<float>(centreA.yE - halfH),
              static_cast<float>(centreA.xE + halfW), static_cast<float>(centreA.yE + halfH));
}

ets_FloatRect& ets_FloatRect::operator=(const ets_IntRect& rectA) {
  // A float holds integers exactly up to 2^24 in magnitude; larger coordinates may be rounded.
  return init(ets_Float2DVec(rectA.vecMinE), ets_Float2DVec(rectA.vecMaxE));
}

// Accepts a float rectangle, an int rectangle or an object that wraps a float rectangle. The class
// id is tested first, and the cast then gives the static type that selects the matching typed
// overload, so the call does not come back here.
ebs_Object& ets_FloatRect::operator=(const ebs_Object& objectA) {
  if (objectA.is(ets_FLOAT_RECT_ID)) {
    if (auto* r = dynamic_cast<const ets_FloatRect*>(&objectA)) return operator=(*r);
  }
  if (objectA.is(ets_INT_RECT_ID)) {
    if (auto* r = dynamic_cast<const ets_IntRect*>(&objectA)) return operator=(*r);
  }
  if (objectA.is(ets_FLOAT_RECT_OBJ_ID)) {
    if (auto* o = dynamic_cast<const ets_FloatRectObj*>(&objectA)) {
      return operator=(o->rectE);
    }
  }
  // No return follows, so cannotConvert() must not come back to this function.
  this->cannotConvert(objectA);
}

// Scales about the centre, which is taken before either corner changes because both updates need
// it. (0, 0, 4, 2) times 0.5 has centre (2, 1) and becomes (1, 0.5, 3, 1.5).
ets_FloatRect& ets_FloatRect::operator*=(float sA) {
  ets_Float2DVec c = center();
  vecMinE = c + sA * (vecMinE - c);
  vecMaxE = c + sA * (vecMaxE - c);
  return *this;
}

// Reads this rectangle's coordinates as fractions of rectA, 0 at its minimum and 1 at its maximum.
// (0.25, 0, 0.5, 1) within (10, 0, 20, 8) becomes (12.5, 0, 15, 8). The unit square therefore
// turns into rectA itself.
ets_FloatRect& ets_FloatRect::operator*=(const ets_FloatRect& rectA) {
  auto along = [](float fA, float minA, float maxA) {
    return static_cast<float>(fA * maxA + (1.0 - fA) * minA);
  };
  const ets_Float2DVec lo = rectA.vecMinE, hi = rectA.vecMaxE;
  return init(along(vecMinE.xE, lo.xE, hi.xE), along(vecMinE.yE, lo.yE, hi.yE),
              along(vecMaxE.xE, lo.xE, hi.xE), along(vecMaxE.yE, lo.yE, hi.yE));
}

// Produces the rectangle that operator*= with the old one turns back into the unit square, up to
// rounding. An axis 2..6 becomes -0.5..-0.25, and 2 + 4 * -0.5 = 0, 2 + 4 * -0.25 = 1. An axis
// shorter than 1e-20 has no such inverse and is set to 0..1.
ets_FloatRect& ets_FloatRect::invert() {
  auto axis = [](float& minA, float& maxA) {
    float d = maxA - minA;
    if (std::fabs(d) < 1e-20f) {
      minA = 0;
      maxA = 1;
      return;
    }
    // Kept aside until maxA is done, because the next line still needs the old minimum.
    float lo = -minA / d;
    maxA = static_cast<float>((1.0 - minA) / d);
    minA = lo;
  };
  axis(vecMinE.xE, vecMaxE.xE);
  axis(vecMinE.yE, vecMaxE.yE);
  return *this;
}

ets_Float2DVec ets_FloatRect::center() const {
  return ets_Float2DVec((vecMinE.xE + vecMaxE.xE) * 0.5f, (vecMinE.yE + vecMaxE.yE) * 0.5f);
}

// The length of the diagonal, 5 for (0, 0, 3, 4); alt() uses it as the measure of size.
float ets_FloatRect::diameter() const {
  return static_cast<float>((vecMaxE - vecMinE).norm());
}

// Only the two stored corners are mapped; the other two corners of the rectangle play no part in
// the result.
ets_FloatRect& ets_FloatRect::transform(const ets_Float2DAlt& altA) {
  vecMinE = altA * vecMinE;
  vecMaxE = altA * vecMaxE;
  return *this;
}

// Builds the map that carries this rectangle's centre to rectA's and, for the scaling kinds,
// matches the diagonals. The factor is the same on both axes, so different proportions are not
// matched, and no kind handled here yields a rotation. From (0, 0, 3, 4) to (10, 10, 16, 18) the
// factor is 10 / 5 = 2 and the offset (13, 14) - 2 * (1.5, 2) = (10, 10).
ets_Float2DAlt ets_FloatRect::alt(const ets_FloatRect& rectA, ets_AltType typeA) const {
  ets_Float2DAlt result;
  result.setIdentity();
  switch (typeA) {
    case ets_IDENTITY:
      break;
    case ets_TRANS:
      result.vecE = rectA.center() - center();
      break;
    case ets_TRANS_SCALE:
    case ets_RIGID:
    case ets_LINEAR:
    case ets_RIGID_MIRROR: {
      float q = diameter();
      // A rectangle shrunk to a point has no diagonal; the lower bound keeps the division below
      // from being by zero.
      if (std::fabs(q) < 1e-20f) q = 1e-20f;
      float s = rectA.diameter() / q;
      result.matE = ets_Float2DMat(s, 0, 0, s);
      result.vecE = rectA.center() - s * center();
      break;
    }
    case ets_TRANS_SCALE_XYZ:
    case ets_RIGID_L2:
    case ets_RIGID_MIRROR_L2:
      throw ert_Error(
          "ets_Float2DAlt ets_FloatRect::alt( const ets_FloatRect& rectA, "
          "ets_AltType altTypeA ) const: altType '%s' is not handled",
          ets_string(typeA).cStr());
    default:
      ets_string(typeA);  // throws for a value that names no kind
      break;
  }
  return result;
}

// ---- ets_IntRect

ets_IntRect& ets_IntRect::init(const ets_Int2DVec& centreA, int32 widthA, int32 heightA) {
  using namespace ets_vec_internal;
  // Half an odd width is cut down by the shift and the leftover unit goes to the maximum side, so
  // maximum minus minimum equals the width. Centre 5 with width 5 gives 3..8.
  int32 halfW = widthA >> 1, halfH = heightA >> 1;
  return init(sub(centreA.xE, halfW), sub(centreA.yE, halfH),
              add(add(centreA.xE, halfW), widthA & 1),
              add(add(centreA.yE, halfH), heightA & 1));
}

// Each corner coordinate is truncated toward zero, so (0.5, 0.5, 2.7, 3.9) becomes (0, 0, 2, 3);
// import() takes the kind of conversion as an argument instead.
ets_IntRect& ets_IntRect::operator=(const ets_FloatRect& rectA) {
  return init(ets_Int2DVec(rectA.vecMinE), ets_Int2DVec(rectA.vecMaxE));
}

// Accepts the two rectangle classes, the float one with truncation; unlike the float version it
// has no case for ets_FloatRectObj.
ebs_Object& ets_IntRect::operator=(const ebs_Object& objectA) {
  if (objectA.is(ets_INT_RECT_ID)) {
    if (auto* r = dynamic_cast<const ets_IntRect*>(&objectA)) return operator=(*r);
  }
  if (objectA.is(ets_FLOAT_RECT_ID)) {
    if (auto* r = dynamic_cast<const ets_FloatRect*>(&objectA)) return operator=(*r);
  }
  this->cannotConvert(objectA);
}

ets_IntRect& ets_IntRect::import(const ets_FloatRect& rectA, ebs_FloatConvType typeA) {
  // The minimum corner fails first on an unknown kind, before anything
  // changed.
  vecMinE.import(rectA.vecMinE, typeA);
  vecMaxE.import(rectA.vecMaxE, typeA);
  return *this;
}

// The strict comparison asks for a shared area, not just a shared edge: 0..2 and 2..4 give 2 < 2,
// which is false. A rectangle without extent therefore intersects nothing, not even one that
// surrounds it.
bool ets_IntRect::intersects(const ets_IntRect& rectA) const {
  return maxOf(vecMinE.xE, rectA.vecMinE.xE) < minOf(vecMaxE.xE, rectA.vecMaxE.xE) &&
         maxOf(vecMinE.yE, rectA.vecMinE.yE) < minOf(vecMaxE.yE, rectA.vecMaxE.yE);
}

// The points may be any two opposite corners: (5, 1) and (2, 7) give (2, 1, 5, 7).
ets_IntRect& ets_IntRect::boundary(const ets_Int2DVec& pA, const ets_Int2DVec& qA) {
  return init(minOf(pA.xE, qA.xE), minOf(pA.yE, qA.yE), maxOf(pA.xE, qA.xE),
              maxOf(pA.yE, qA.yE));
}

// Grows rectA just enough to reach pA and leaves its extent alone if pA lies within, so a box can
// be built up point by point.
ets_IntRect& ets_IntRect::boundary(const ets_IntRect& rectA, const ets_Int2DVec& pA) {
  return init(minOf(rectA.vecMinE.xE, pA.xE), minOf(rectA.vecMinE.yE, pA.yE),
              maxOf(rectA.vecMaxE.xE, pA.xE), maxOf(rectA.vecMaxE.yE, pA.yE));
}

ets_IntRect& ets_IntRect::operator*=(float sA) {
  // The centre is a whole number, so an odd extent scales from uneven offsets: 0..5 has centre 2
  // and offsets -2 and 3, and a factor of 2 gives -2..8.
  ets_Int2DVec c = center();
  vecMinE = c + (vecMinE - c) * sA;
  vecMaxE = c + (vecMaxE - c) * sA;
  return *this;
}

ets_Int2DVec ets_IntRect::center() const {
  using namespace ets_vec_internal;
  // The shift rounds down, also below zero, where a division would round toward zero: -3..0 has
  // centre -2, not -1.
  return ets_Int2DVec(add(vecMinE.xE, vecMaxE.xE) >> 1, add(vecMinE.yE, vecMaxE.yE) >> 1);
}

float ets_IntRect::area() const {
  using namespace ets_vec_internal;
  return static_cast<float>(mul(sub(vecMaxE.xE, vecMinE.xE), sub(vecMaxE.yE, vecMinE.yE)));
}

// ---- ets_FloatRectObj

ets_FloatRectObjPtr& ets_FloatRectObjPtr::load(esm_InStream& inA) {
  readFresh(inA);
  return *this;
}

// The stream form is detected when the file is opened, so the caller need not know whether it
// holds text or binary; reading is left to the stream overload.
ets_FloatRectObjPtr& ets_FloatRectObjPtr::load(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  return load(in);
}

// ---- ets_IntRectSize

esm_OutStream& ets_IntRectSize::write(esm_OutStream& outA) const {
  // The binary form is the two numbers alone, width first, without labels.
  if (!outA.text()) return outA.write(widthE).write(heightE);
  outA.write("width =  ");
  outA.write(widthE);
  outA.write(" height = ");
  outA.write(heightE);
  return outA.write(" ");
}

// Both numbers go into locals first, so an exception halfway keeps the old size.
esm_InStream& ets_IntRectSize::read(esm_InStream& inA) {
  int32 width = 0, height = 0;
  if (inA.text()) inA.check("width =");
  inA.read(width);
  if (inA.text()) inA.check("height =");
  inA.read(height);
  widthE = width;
  heightE = height;
  return inA;
}

void ets_IntRectSize::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ets_IntRectSize::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

// ---- free functions

bool ets_zero(const ets_FloatRect& rectA) {
  // One axis without extent is enough, so (0, 0, 0, 5) counts as zero. The comparison is exact: a
  // width of 1e-30 is not zero here, although invert() treats it as such.
  return rectA.vecMaxE.xE == rectA.vecMinE.xE || rectA.vecMaxE.yE == rectA.vecMinE.yE;
}

bool ets_zero(const ets_IntRect& rectA) {
  return rectA.vecMaxE.xE == rectA.vecMinE.xE || rectA.vecMaxE.yE == rectA.vecMinE.yE;
}

void ets_setZero(ets_FloatRect& rectA) { rectA.init(0.0f, 0.0f, 0.0f, 0.0f); }

void ets_setZero(ets_IntRect& rectA) { rectA.init(0, 0, 0, 0); }
