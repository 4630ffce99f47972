/*
 * Defines a complex number with inline arithmetic and an array class built on ebs_TypedArr. The
 * specialisations of Element and Scalar connect the two: they send element streaming and
 * comparison to the methods of ebs_Complex and represent an element by its magnitude where one
 * real number is wanted. Converting constructors of the array start from an empty array and leave
 * the work to the matching operator=.
 */
#ifndef KERNEL_COMMON_SRC_BASIC_COMPLEX_H_
#define KERNEL_COMMON_SRC_BASIC_COMPLEX_H_

#include "Kernel/common/src/Basic/TypedArr.h"

// Declarations are enough here, since the class only names these types in signatures. Code that
// calls phase() needs the full definition of ebs_Phase.
class ebs_Phase;
class ebs_AbsPhase;

// A complex number of two floats; arithmetic in single precision. Stored
// without a header: text "( re + iim )", binary the two floats.
class ebs_Complex {
 public:
  float reE;
  float imE;

  ebs_Complex() : reE(0), imE(0) {}
  ebs_Complex(float reA, float imA) : reE(reA), imE(imA) {}

  ebs_Complex operator*(const ebs_Complex& cA) const {
    // For example, (1 + i2) * (3 + i4) gives -5 + i10.
    return ebs_Complex(reE * cA.reE - imE * cA.imE, reE * cA.imE + cA.reE * imE);
  }
  // The product is complete before it is assigned, so multiplying a number by itself in place
  // works.
  ebs_Complex& operator*=(const ebs_Complex& cA) { return *this = *this * cA; }
  ebs_Complex operator/(const ebs_Complex& cA) const {
    // The reciprocal of the divisor's squared magnitude. Dividing -5 + i10 by 3 + i4 uses 1/25 and
    // gives 1 + i2. In IEEE arithmetic a zero divisor makes this infinite and both parts NaN.
    float l = 1.0f / (cA.imE * cA.imE + cA.reE * cA.reE);
    return ebs_Complex((cA.imE * imE + cA.reE * reE) * l,
                       (cA.reE * imE - cA.imE * reE) * l);
  }
  ebs_Complex& operator/=(const ebs_Complex& cA) { return *this = *this / cA; }
  float abs() const;
  ebs_Phase phase() const;
  ebs_Complex& operator=(const ebs_AbsPhase& valueA);
  // Both parts within 1e-4 relative.
  bool operator==(const ebs_Complex& cA) const;
  bool operator!=(const ebs_Complex& cA) const { return !operator==(cA); }
  // By squared magnitude.
  bool operator<(const ebs_Complex& cA) const {
    // Comparing squares gives the same order without a root. 3 + i4 and 5 + i0 are neither less
    // nor greater than each other, yet they are not equal under operator==.
    return reE * reE + imE * imE < cA.reE * cA.reE + cA.imE * cA.imE;
  }
  bool operator>(const ebs_Complex& cA) const { return cA < *this; }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

// For a complex argument this is the complex square, not the squared magnitude: i gives -1.
template <class T>
T ebs_sqr(const T& valueA) {
  return valueA * valueA;
}

namespace ebs_arr_internal {
template <>
struct Element<ebs_Complex> {
  static const bool raw = false;
  static void write(esm_OutStream& outA, const ebs_Complex& valueA) {
    valueA.write(outA);
  }
  static void read(esm_InStream& inA, ebs_Complex& valueA) { valueA.read(inA); }
  // Uses the tolerant operator==, so elements count as equal within its relative limit rather than
  // bit for bit.
  static bool equal(const ebs_Complex& aA, const ebs_Complex& bA) {
    return aA == bA;
  }
};
template <>
struct Scalar<ebs_Complex> {
  // An element such as 3 + i4 is represented by 5.
  static float of(const ebs_Complex& valueA) { return valueA.abs(); }
};
}  // namespace ebs_arr_internal

// Array of complex numbers (class 5); sorts go by magnitude.
class ebs_ComplexArr
    : public ebs_TypedArr<ebs_Complex, ebs_ComplexArr, ebs_COMPLEX_ARR_ID,
                          false> {
 public:
  ebs_ComplexArr() {}
  explicit ebs_ComplexArr(int32 sizeA) { size(sizeA, false); }
  // The virtual base is constructed afresh, so the copy does not take over the reference counter
  // of its source.
  ebs_ComplexArr(const ebs_ComplexArr& arrA)
      : ert_RefCounter(), ebs_TypedArr(arrA) {}
  explicit ebs_ComplexArr(const ebs_AbsPhaseArr& arrA) { operator=(arrA); }
  explicit ebs_ComplexArr(const ebs_Object& objectA) { operator=(objectA); }
  ~ebs_ComplexArr() override {}

  // Declaring size() here would hide the inherited overloads, which is why the using declaration
  // follows.
  void size(int32 sizeA) { Arr::size(sizeA, false); }
  using ebs_TypedArr::size;
  ebs_ComplexArr& operator=(const ebs_ComplexArr& arrA) {
    assignRaw(arrA);
    return *this;
  }
  ebs_ComplexArr& operator=(const ebs_AbsPhaseArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;

  // Empty arrays warn and give 0 + i0.
  ebs_Complex sum() const;
  // The sum of the complex squares.
  ebs_Complex sqrSum() const;
  ebs_Complex mean() const;
};

void ebs_sortAscend(ebs_ComplexArr& arrA);
void ebs_sortDescend(ebs_ComplexArr& arrA);
void ebs_sortAscend(ebs_ComplexArr& arrA, int32 firstA, int32 lastA);
void ebs_sortDescend(ebs_ComplexArr& arrA, int32 firstA, int32 lastA);

#endif  // KERNEL_COMMON_SRC_BASIC_COMPLEX_H_
