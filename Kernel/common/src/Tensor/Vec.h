/*
 * Declares numeric vectors as thin layers over the typed arrays, which hold the elements and their
 * count. Float and double share one template that receives the finished class as a parameter, so
 * its operators return the real vector type without virtual calls; the complex and magnitude-phase
 * vectors declare their own operators. Compound operators work in place, and the template's binary
 * forms apply them to a copy. Constructors from another vector type are explicit, so mixed
 * arithmetic does not convert silently.
 */
#ifndef KERNEL_COMMON_SRC_TENSOR_VEC_H_
#define KERNEL_COMMON_SRC_TENSOR_VEC_H_

#include "Kernel/common/src/Basic/DoubleArr.h"
#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Phase.h"
#include "Kernel/common/src/Tensor/ClassRegistry.h"

// The conversions refer to one another's classes, so the names are needed before the definitions.
class ets_FloatVec;
class ets_DoubleVec;
class ets_ComplexVec;
class ets_AbsPhaseVec;

// Element-wise arithmetic of the float and double vectors. Base is the
// typed array, Self the vector; sums and differences follow the size rule:
// an empty operand changes nothing (or copies into an empty target), other
// size differences throw and change nothing.
template <class Base, class Self, class T>
class ets_RealVec : public Base {
 public:
  using Base::arrPtrE;
  using Base::sizeE;

  Self& operator+=(const Self& vA) { return combine(vA, 1, kAddSignature); }
  Self& operator-=(const Self& vA) { return combine(vA, -1, kSubSignature); }
  Self& operator*=(T fA) {
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] *= fA;
    return self();
  }
  Self operator+(const Self& vA) const {
    Self copy(self());
    // The operator returns a reference to the local copy, which is copied into the result before
    // the local goes away.
    return copy += vA;
  }
  Self operator-(const Self& vA) const {
    Self copy(self());
    return copy -= vA;
  }
  Self operator*(T fA) const {
    Self copy(self());
    return copy *= fA;
  }
  // Dot product over this vector's size; a shorter vA throws.
  T operator*(const Self& vA) const;
  // The argument has type Self, which selects the dot product and not the scaling operator.
  T norm2() const { return *this * self(); }
  T norm() const { return static_cast<T>(std::sqrt(norm2())); }
  Self& normalize() {
    T n = norm();
    // A zero or empty vector is left unchanged instead of being divided by zero. (3, 4) has norm 5
    // and becomes about (0.6, 0.8).
    if (n != 0) *this *= T(1) / n;
    return self();
  }
  Self normalized() const {
    Self copy(self());
    return copy.normalize();
  }
  // Elements offsetA .. offsetA + sizeA - 1, both clamped into the vector.
  Self subVec(int32 sizeA, int32 offsetA) const {
    // A negative offset becomes 0 without shortening sizeA. With five elements, size 4 at offset 3
    // is cut to the two elements 3 and 4, while size 4 at offset -2 gives elements 0 to 3.
    int32 offset = offsetA < 0 ? 0 : (offsetA > sizeE ? sizeE : offsetA);
    // Comparing with sizeE - offset avoids the sum offset + sizeA, which could overflow for a huge
    // sizeA.
    int32 size = sizeA < 0 ? 0 : (sizeA > sizeE - offset ? sizeE - offset : sizeA);
    Self result;
    result.size(size, false);
    for (int32 i = 0; i < size; ++i) result.arrPtrE[i] = arrPtrE[offset + i];
    return result;
  }

 protected:
  // Defined per element type in Vec.cc; a further element type would need its own three texts and
  // dot product.
  static const char* const kAddSignature;
  static const char* const kSubSignature;
  static const char* const kSizeFormat;
  // The cast is unchecked, so a class deriving from this template must pass itself as Self.
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }
  // Shared body of += and -=; signA is 1 or -1, and signatureA only serves the error text.
  Self& combine(const Self& vA, int signA, const char* signatureA) {
    // Tested first, so two empty vectors also end here.
    if (vA.sizeE == 0) return self();
    if (sizeE == 0) {
      // An empty target counts as zeros: += yields vA, and -= yields its negative, so subtracting
      // (1, 2) gives (-1, -2).
      Self copy(vA);
      if (signA < 0) copy *= T(-1);
      return self() = copy;
    }
    if (vA.sizeE != sizeE) {
      throw ert_Error(kSizeFormat, signatureA, vA.sizeE, sizeE);
    }
    for (int32 i = 0; i < sizeE; ++i) {
      arrPtrE[i] = signA > 0 ? arrPtrE[i] + vA.arrPtrE[i]
                             : arrPtrE[i] - vA.arrPtrE[i];
    }
    return self();
  }
};

// The kernel's feature vector (class 4116).
class ets_FloatVec : public ets_RealVec<ebs_FloatArr, ets_FloatVec, float> {
 public:
  ets_FloatVec() {}
  explicit ets_FloatVec(const ets_ComplexVec& vA);
  explicit ets_FloatVec(const ets_AbsPhaseVec& vA);
  // Starts empty and relies on the run-time checked assignment; a class it rejects makes the
  // constructor throw.
  explicit ets_FloatVec(const ebs_Object& objectA) { operator=(objectA); }
  ~ets_FloatVec() override {}

  const ebs_ClassId& pid() const override { return ebs_classOf<ets_FLOAT_VEC_ID>(); }
  // Declaring operator= here hides the array base's overloads. A plain array on the right
  // therefore reaches the ebs_Object overload and is refused at run time.
  ets_FloatVec& operator=(const ets_ComplexVec& vA);
  ets_FloatVec& operator=(const ets_AbsPhaseVec& vA);
  // Takes the tensor vector classes only (not plain arrays).
  ebs_Object& operator=(const ebs_Object& objectA) override;
};

// Double vector (class 4105).
class ets_DoubleVec : public ets_RealVec<ebs_DoubleArr, ets_DoubleVec, double> {
 public:
  ets_DoubleVec() {}
  explicit ets_DoubleVec(const ets_ComplexVec& vA);
  explicit ets_DoubleVec(const ets_AbsPhaseVec& vA);
  explicit ets_DoubleVec(const ebs_Object& objectA) { operator=(objectA); }
  ~ets_DoubleVec() override {}

  const ebs_ClassId& pid() const override { return ebs_classOf<ets_DOUBLE_VEC_ID>(); }
  ets_DoubleVec& operator=(const ets_ComplexVec& vA);
  ets_DoubleVec& operator=(const ets_AbsPhaseVec& vA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
};

ets_FloatVec operator*(float fA, const ets_FloatVec& vA);
ets_DoubleVec operator*(double fA, const ets_DoubleVec& vA);
ets_FloatVec operator-(const ets_FloatVec& vA);
ets_DoubleVec operator-(const ets_DoubleVec& vA);

// Complex vector (class 4100). Element-wise operations and the dot product
// need operands of equal size (otherwise ert_Error).
class ets_ComplexVec : public ebs_ComplexArr {
 public:
  ets_ComplexVec() {}
  explicit ets_ComplexVec(int32 sizeA) { size(sizeA, false); }
  explicit ets_ComplexVec(const ets_FloatVec& vA) { operator=(vA); }
  explicit ets_ComplexVec(const ets_AbsPhaseVec& vA);
  ~ets_ComplexVec() override {}
  const ebs_ClassId& pid() const override { return ebs_classOf<ets_COMPLEX_VEC_ID>(); }
  using ebs_ComplexArr::operator=;
  // Without the using line above, this overload would hide the array's conversions.
  ets_ComplexVec& operator=(const ets_FloatVec& vA);

  ets_ComplexVec& operator+=(const ets_ComplexVec& vA);
  ets_ComplexVec& operator-=(const ets_ComplexVec& vA);
  ets_ComplexVec operator+(const ets_ComplexVec& vA) const;
  ets_ComplexVec operator-(const ets_ComplexVec& vA) const;
  ets_ComplexVec& operator*=(const ebs_Complex& cA);
  ets_ComplexVec& operator*=(float fA);
  ets_ComplexVec operator*(const ebs_Complex& cA) const;
  ets_ComplexVec operator*(float fA) const;
  ebs_Complex operator*(const ets_ComplexVec& vA) const;
  // Double, unlike the other vectors of 32-bit parts, because the sum is accumulated in double.
  double norm2() const;
  double norm() const { return std::sqrt(norm2()); }
  ets_ComplexVec& normalize();
};

ets_ComplexVec operator*(const ebs_Complex& cA, const ets_ComplexVec& vA);
ets_ComplexVec operator-(const ets_ComplexVec& vA);

// Magnitude-phase vector (class 4097).
class ets_AbsPhaseVec : public ebs_AbsPhaseArr {
 public:
  ets_AbsPhaseVec() {}
  explicit ets_AbsPhaseVec(int32 sizeA) { size(sizeA, false); }
  explicit ets_AbsPhaseVec(const ets_FloatVec& vA) { operator=(vA); }
  // Names the array base directly to use its conversion from complex elements.
  explicit ets_AbsPhaseVec(const ets_ComplexVec& vA) { ebs_AbsPhaseArr::operator=(vA); }
  ~ets_AbsPhaseVec() override {}
  const ebs_ClassId& pid() const override { return ebs_classOf<ets_ABS_PHASE_VEC_ID>(); }
  using ebs_AbsPhaseArr::operator=;
  ets_AbsPhaseVec& operator=(const ets_FloatVec& vA);

  ets_AbsPhaseVec& operator*=(const ebs_AbsPhase& pA);
  ets_AbsPhaseVec operator*(const ebs_AbsPhase& pA) const;
  // Magnitudes times |f|; phases unchanged.
  ets_AbsPhaseVec& operator*=(float fA);
  // The element product: phases turned by half a circle for f < 0.
  ets_AbsPhaseVec operator*(float fA) const;
  float norm2() const;
  float norm() const { return std::sqrt(norm2()); }
  ets_AbsPhaseVec& normalize();
};

ets_AbsPhaseVec operator*(const ebs_AbsPhase& pA, const ets_AbsPhaseVec& vA);
ets_AbsPhaseVec operator-(const ets_AbsPhaseVec& vA);

#endif  // KERNEL_COMMON_SRC_TENSOR_VEC_H_
