/*
 * Implements the arithmetic and conversions of the float, double, complex and magnitude-phase
 * vectors. The real types take most of their code from a shared template, and this part supplies
 * its dot products and error texts before instantiating it. Assignment from a generic object finds
 * the source's class at run time and then hands over to a typed conversion, mostly one of the
 * array base class. Size checks come before the first write, so a mismatch throws with the target
 * unchanged.
 */
#include "Kernel/common/src/Tensor/Vec.h"

#include <cmath>

#include "Kernel/common/src/Basic/Math.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/CompactVec.h"

// These specializations give the shared template its texts per type. They have to be declared
// before anything instantiates the members that use them, hence their place ahead of the explicit
// instantiations.
template <>
const char* const ets_RealVec<ebs_FloatArr, ets_FloatVec, float>::kAddSignature =
    "ets_FloatVec& ets_FloatVec::operator+=( const ets_FloatVec& floatVecA )";
template <>
const char* const ets_RealVec<ebs_FloatArr, ets_FloatVec, float>::kSubSignature =
    "ets_FloatVec& ets_FloatVec::operator-=( const ets_FloatVec& floatVecA )";
// The placeholders are filled by position: signature, operand size, own size. A changed text must
// keep that order and those types.
template <>
const char* const ets_RealVec<ebs_FloatArr, ets_FloatVec, float>::kSizeFormat =
    "%s:\nfloatVecA.sizeE (%i) != sizeE (%i)";
template <>
const char* const ets_RealVec<ebs_DoubleArr, ets_DoubleVec, double>::kAddSignature =
    "ets_DoubleVec& ets_DoubleVec::operator+=( const ets_DoubleVec& doubleVecA )";
template <>
const char* const ets_RealVec<ebs_DoubleArr, ets_DoubleVec, double>::kSubSignature =
    "ets_DoubleVec& ets_DoubleVec::operator-=( const ets_DoubleVec& doubleVecA )";
template <>
const char* const ets_RealVec<ebs_DoubleArr, ets_DoubleVec, double>::kSizeFormat =
    "%s:\ndoubleVecA.sizeE (%i) != sizeE (%i)";

namespace {

// Only a shorter operand is an error; surplus elements of a longer one are ignored. With sizes 3
// and 5, a * b uses three elements, while b * a throws.
void checkDotSize(int32 otherA, int32 ownA, const char* signatureA,
                  const char* nameA) {
  if (otherA < ownA) {
    throw ert_Error("%s:\n%s.sizeE (%i) < sizeE (%i)", signatureA, nameA, otherA,
                    ownA);
  }
}

// Stricter than the dot check: both directions of mismatch throw, and an empty operand gets no
// special treatment. The text names complexVecA, so it fits the complex operators only.
void checkEqualSize(int32 otherA, int32 ownA, const char* signatureA) {
  if (otherA != ownA) {
    throw ert_Error("%s:\ncomplexVecA.sizeE (%i) != sizeE (%i)", signatureA,
                    otherA, ownA);
  }
}

// Both the class id and the C++ type have to match. A null result means "try the next class" to
// the callers.
template <class T>
const T* asKind(const ebs_Object& objectA, uint32 idA) {
  return objectA.is(idA) ? dynamic_cast<const T*>(&objectA) : nullptr;
}

}  // namespace

// The template only declares this operator, so each element type needs its own definition, placed
// before the instantiation below.
template <>
float ets_RealVec<ebs_FloatArr, ets_FloatVec, float>::operator*(
    const ets_FloatVec& vA) const {
  checkDotSize(vA.sizeE, sizeE,
               "float ets_FloatVec::operator*( const ets_FloatVec& floatVecA ) "
               "const",
               "floatVecA");
  return ebs_dotProduct_uSSE(arrPtrE, vA.arrPtrE, sizeE);
}

template <>
double ets_RealVec<ebs_DoubleArr, ets_DoubleVec, double>::operator*(
    const ets_DoubleVec& vA) const {
  checkDotSize(vA.sizeE, sizeE,
               "double ets_DoubleVec::operator*( const ets_DoubleVec& "
               "doubleVecA ) const",
               "doubleVecA");
  return ebs_dotProduct(arrPtrE, vA.arrPtrE, sizeE);
}

// Emits the template's members for both element types, so other sources can link to the dot
// products defined here.
template class ets_RealVec<ebs_FloatArr, ets_FloatVec, float>;
template class ets_RealVec<ebs_DoubleArr, ets_DoubleVec, double>;

// ---- ets_FloatVec and ets_DoubleVec

ets_FloatVec::ets_FloatVec(const ets_ComplexVec& vA) { operator=(vA); }
ets_FloatVec::ets_FloatVec(const ets_AbsPhaseVec& vA) { operator=(vA); }

// The array base class does the element conversion; this overload adds the vector return type.
ets_FloatVec& ets_FloatVec::operator=(const ets_ComplexVec& vA) {
  ebs_FloatArr::operator=(static_cast<const ebs_ComplexArr&>(vA));
  return *this;
}

ets_FloatVec& ets_FloatVec::operator=(const ets_AbsPhaseVec& vA) {
  ebs_FloatArr::operator=(static_cast<const ebs_AbsPhaseArr&>(vA));
  return *this;
}

// Tries the accepted classes in turn and writes nothing until one matches, so a rejected object
// leaves the vector as it was. throwCannotConvert has to throw, since no return follows it.
ebs_Object& ets_FloatVec::operator=(const ebs_Object& objectA) {
  if (auto* v = asKind<ets_FloatVec>(objectA, ets_FLOAT_VEC_ID)) return operator=(*v);
  if (auto* v = asKind<ets_DoubleVec>(objectA, ets_DOUBLE_VEC_ID)) {
    // The array base is named explicitly because there is no overload for ets_DoubleVec:
    // operator=(*v) would select this same ebs_Object overload again and never end.
    ebs_FloatArr::operator=(static_cast<const ebs_DoubleArr&>(*v));
    return *this;
  }
  if (auto* v = asKind<ets_ComplexVec>(objectA, ets_COMPLEX_VEC_ID)) {
    return operator=(*v);
  }
  if (auto* v = asKind<ets_AbsPhaseVec>(objectA, ets_ABS_PHASE_VEC_ID)) {
    return operator=(*v);
  }
  if (auto* v = asKind<ets_CompactVec>(objectA, ets_COMPACT_VEC_ID)) {
    v->exportIt(*this);
    return *this;
  }
  throwCannotConvert(
      "ets_FloatVec& ets_FloatVec::operator=( const ebs_Object& objectA ): "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

ets_DoubleVec::ets_DoubleVec(const ets_ComplexVec& vA) { operator=(vA); }
ets_DoubleVec::ets_DoubleVec(const ets_AbsPhaseVec& vA) { operator=(vA); }

ets_DoubleVec& ets_DoubleVec::operator=(const ets_ComplexVec& vA) {
  ebs_DoubleArr::operator=(static_cast<const ebs_ComplexArr&>(vA));
  return *this;
}

ets_DoubleVec& ets_DoubleVec::operator=(const ets_AbsPhaseVec& vA) {
  ebs_DoubleArr::operator=(static_cast<const ebs_AbsPhaseArr&>(vA));
  return *this;
}

// Works like the float version, with the roles of float and double exchanged and no branch for
// ets_CompactVec.
ebs_Object& ets_DoubleVec::operator=(const ebs_Object& objectA) {
  if (auto* v = asKind<ets_DoubleVec>(objectA, ets_DOUBLE_VEC_ID)) {
    return operator=(*v);
  }
  if (auto* v = asKind<ets_FloatVec>(objectA, ets_FLOAT_VEC_ID)) {
    // Qualified for the same reason as in the float vector: an unqualified call would come back to
    // this function.
    ebs_DoubleArr::operator=(static_cast<const ebs_FloatArr&>(*v));
    return *this;
  }
  if (auto* v = asKind<ets_ComplexVec>(objectA, ets_COMPLEX_VEC_ID)) {
    return operator=(*v);
  }
  if (auto* v = asKind<ets_AbsPhaseVec>(objectA, ets_ABS_PHASE_VEC_ID)) {
    return operator=(*v);
  }
  throwCannotConvert(
      "ets_DoubleVec& ets_DoubleVec::operator=( const ebs_Object& objectA ): "
      "cannot convert class '%s&' into '%s&'",
      objectA);
}

ets_FloatVec operator*(float fA, const ets_FloatVec& vA) { return vA * fA; }
ets_DoubleVec operator*(double fA, const ets_DoubleVec& vA) { return vA * fA; }
// Negation multiplies by -1, so a zero element becomes negative zero, which still compares equal
// to zero.
ets_FloatVec operator-(const ets_FloatVec& vA) { return vA * -1.0f; }
ets_DoubleVec operator-(const ets_DoubleVec& vA) { return vA * -1.0; }

// ---- ets_ComplexVec

ets_ComplexVec::ets_ComplexVec(const ets_AbsPhaseVec& vA) {
  ebs_ComplexArr::operator=(static_cast<const ebs_AbsPhaseArr&>(vA));
}

ets_ComplexVec& ets_ComplexVec::operator=(const ets_FloatVec& vA) {
  // A real value v becomes v + 0i.
  convertFrom(vA, [](float v) { return ebs_Complex(v, 0); });
  return *this;
}

// Unlike the real vectors, adding an empty vector to a filled one throws here, and so does filling
// an empty target by +=.
ets_ComplexVec& ets_ComplexVec::operator+=(const ets_ComplexVec& vA) {
  checkEqualSize(vA.sizeE, sizeE,
                 "ets_ComplexVec& ets_ComplexVec::operator+=( const "
                 "ets_ComplexVec& complexVecA )");
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i].reE += vA.arrPtrE[i].reE;
    arrPtrE[i].imE += vA.arrPtrE[i].imE;
  }
  return *this;
}

ets_ComplexVec& ets_ComplexVec::operator-=(const ets_ComplexVec& vA) {
  checkEqualSize(vA.sizeE, sizeE,
                 "ets_ComplexVec& ets_ComplexVec::operator-=( const "
                 "ets_ComplexVec& complexVecA )");
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i].reE -= vA.arrPtrE[i].reE;
    arrPtrE[i].imE -= vA.arrPtrE[i].imE;
  }
  return *this;
}

// The size check happens inside +=, so the error text of a mismatch names operator+= and not
// operator+.
ets_ComplexVec ets_ComplexVec::operator+(const ets_ComplexVec& vA) const {
  ets_ComplexVec copy(*this);
  return copy += vA;
}

ets_ComplexVec ets_ComplexVec::operator-(const ets_ComplexVec& vA) const {
  ets_ComplexVec copy(*this);
  return copy -= vA;
}

ets_ComplexVec& ets_ComplexVec::operator*=(const ebs_Complex& cA) {
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = arrPtrE[i] * cA;
  return *this;
}

// Scales both parts by a real number, which saves the cross terms of a full complex product.
ets_ComplexVec& ets_ComplexVec::operator*=(float fA) {
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i].reE *= fA;
    arrPtrE[i].imE *= fA;
  }
  return *this;
}

ets_ComplexVec ets_ComplexVec::operator*(const ebs_Complex& cA) const {
  ets_ComplexVec copy(*this);
  return copy *= cA;
}

ets_ComplexVec ets_ComplexVec::operator*(float fA) const {
  ets_ComplexVec copy(*this);
  return copy *= fA;
}

// Sizes must be equal here, while the real dot product accepts a longer right operand.
ebs_Complex ets_ComplexVec::operator*(const ets_ComplexVec& vA) const {
  checkEqualSize(vA.sizeE, sizeE,
                 "ebs_Complex ets_ComplexVec::operator*( const ets_ComplexVec& "
                 "complexVecA ) const");
  return ebs_dotProduct(arrPtrE, vA.arrPtrE, sizeE);
}

double ets_ComplexVec::norm2() const {
  double s = 0;
  for (int32 i = 0; i < sizeE; ++i) {
    // Each term is formed in float, and only the sum runs in double. That keeps small terms alive:
    // 1 added to 100000000 would vanish in a float sum.
    float term = arrPtrE[i].reE * arrPtrE[i].reE + arrPtrE[i].imE * arrPtrE[i].imE;
    s += term;
  }
  return s;
}

ets_ComplexVec& ets_ComplexVec::normalize() {
  float n = static_cast<float>(norm());
  // A zero or empty vector has norm 0 and stays as it is, which avoids dividing by zero. The
  // single element 3 + 4i has norm 5 and becomes about 0.6 + 0.8i.
  if (n != 0) *this *= 1.0f / n;
  return *this;
}

ets_ComplexVec operator*(const ebs_Complex& cA, const ets_ComplexVec& vA) {
  return vA * cA;
}

ets_ComplexVec operator-(const ets_ComplexVec& vA) { return vA * -1.0f; }

// ---- ets_AbsPhaseVec

ets_AbsPhaseVec& ets_AbsPhaseVec::operator=(const ets_FloatVec& vA) {
  convertFrom(vA, [](float v) { return ebs_AbsPhase(v, ebs_Phase(0)); });
  return *this;
}

ets_AbsPhaseVec& ets_AbsPhaseVec::operator*=(const ebs_AbsPhase& pA) {
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i].absE *= pA.absE;
    // Phases are 16-bit steps with 65536 to the full circle, so the sum has to wrap. Adding in
    // unsigned arithmetic and cutting to 16 bits does that: 20000 + 20000 = 40000 is stored as
    // -25536, the same angle.
    arrPtrE[i].phaseE.phaseE = static_cast<int16>(static_cast<uint16>(
        static_cast<uint16>(arrPtrE[i].phaseE.phaseE) +
        static_cast<uint16>(pA.phaseE.phaseE)));
  }
  return *this;
}

ets_AbsPhaseVec ets_AbsPhaseVec::operator*(const ebs_AbsPhase& pA) const {
  ets_AbsPhaseVec copy(*this);
  return copy *= pA;
}

ets_AbsPhaseVec& ets_AbsPhaseVec::operator*=(float fA) {
  // The absolute value keeps the factor's sign out of the magnitudes.
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].absE *= std::fabs(fA);
  return *this;
}

ets_AbsPhaseVec ets_AbsPhaseVec::operator*(float fA) const {
  ets_AbsPhaseVec copy(*this);
  // Every element of the copy is overwritten from the original. Reusing *= as the other operators
  // do would lose the half turn for negative factors.
  for (int32 i = 0; i < sizeE; ++i) copy.arrPtrE[i] = arrPtrE[i] * fA;
  return copy;
}

// Passes the array as both operands and stays in float, whereas the complex vector returns a
// double.
float ets_AbsPhaseVec::norm2() const {
  return ebs_absCorrelation(arrPtrE, arrPtrE, sizeE);
}

ets_AbsPhaseVec& ets_AbsPhaseVec::normalize() {
  float n = norm();
  if (n != 0) {
    // Only the magnitudes are scaled; phases do not affect the norm.
    for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].absE *= 1.0f / n;
  }
  return *this;
}

ets_AbsPhaseVec operator*(const ebs_AbsPhase& pA, const ets_AbsPhaseVec& vA) {
  return vA * pA;
}

ets_AbsPhaseVec operator-(const ets_AbsPhaseVec& vA) {
  ets_AbsPhaseVec copy(vA);
  for (int32 i = 0; i < copy.sizeE; ++i) {
    // Half of 65536 turns the phase by half a circle and leaves the magnitude alone. Phase 16384
    // becomes 49152, stored as -16384, and negating twice gives the first phase back.
    copy.arrPtrE[i].phaseE.phaseE = static_cast<int16>(
        static_cast<uint16>(static_cast<uint16>(copy.arrPtrE[i].phaseE.phaseE) +
                            32768u));
  }
  return copy;
}
