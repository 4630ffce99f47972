/*
 * Implements angles held as 16-bit integers, magnitude-phase values, and complex numbers with
 * their arrays. Conversion to polar form goes through ebs_Phase::import() and the arc-tangent
 * table; conversion back multiplies the magnitude by table-based cosine and sine.
 * ebs_Phase::initLookups() must run before these functions, since the table pointers are null
 * until then. Angle sums are formed in int32 and cut to 16 bits, which makes them wrap around the
 * circle.
 */
#include "Kernel/common/src/Basic/Phase.h"

#include <cmath>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InFStream.h"
#include "Kernel/common/src/Stream/OutFStream.h"

namespace {

const double kStep = 9.587379924285257e-05;  // 2 pi / 65536

// The low 16 bits of the nearest integer (ties to even) of a float; values
// that have no integer (NaN, infinities, beyond 2^62) give 0 instead of
// undefined behaviour.
int16 low16(float valueA) {
  double rounded = std::nearbyint(static_cast<double>(valueA));
  // The negated comparison also catches NaN, and it must precede the cast to int64, which is
  // undefined for values out of range. The unsigned steps then keep the low bits: 32768.0 becomes
  // -32768.
  if (!(std::fabs(rounded) < 4.6e18)) return 0;
  return static_cast<int16>(
      static_cast<uint16>(static_cast<uint64>(static_cast<int64>(rounded))));
}

// Reduces an angle to -32768..32767 by whole turns, so 40000 becomes -25536.
int16 wrap16(int32 valueA) {
  return static_cast<int16>(static_cast<uint16>(static_cast<uint32>(valueA)));
}

// Arc-tangent entry for a ratio in [0, 1]; other ratios (from NaN input)
// read entry 0.
int32 atanOf(float ratioA) {
  float scaled = ratioA * 16384.0f;
  // A ratio of 0.5 scales to 8192 and reads the entry 4836, about 26.57 degrees. The test keeps
  // the index within the 16385 entries.
  if (!(scaled >= 0.0f && scaled <= 16384.0f)) return 0;
  return ebs_Phase::atanLookupArrE[static_cast<int32>(
      std::nearbyint(static_cast<double>(scaled)))];
}

}  // namespace

// This pointer also serves as the mark that the tables exist.
float* ebs_Phase::sinLookupArrE = nullptr;
float* ebs_Phase::cosLookupArrE = nullptr;
int16* ebs_Phase::atanLookupArrE = nullptr;

void ebs_Phase::initLookups() {
  if (sinLookupArrE != nullptr) return;
  float* sinTable = new float[512];
  float* cosTable = new float[512];
  int16* atanTable = new int16[16385];
  for (int32 k = 0; k < 512; ++k) {
    // Each of the 512 entries covers 128 phase steps and is taken at the middle of its interval,
    // so no phase is more than 64 steps from its entry.
    double angle = (k + 0.5) * 0.01227184630308513;
    sinTable[k] = static_cast<float>(std::sin(angle));
    cosTable[k] = static_cast<float>(std::cos(angle));
  }
  // The end point 16384 is included because a ratio of exactly 1 occurs on the diagonals; its
  // entry is 8192, an eighth of a circle.
  for (int32 i = 0; i <= 16384; ++i) {
    double a = std::atan(i * (1.0 / 16384.0));
    atanTable[i] = static_cast<int16>(std::floor(a * 10430.378350470453 + 0.5));
  }
  sinLookupArrE = sinTable;
  cosLookupArrE = cosTable;
  atanLookupArrE = atanTable;
}

// Splits the phase into a table entry and a remainder d of -64..63, then corrects linearly: sin(m
// + h) is near sin(m) + h * cos(m). The error stays near h * h / 2, at most about 1.9e-5. Phase
// 16384 uses entry 128 with d = -64 and gives about 1.00002, so results can slightly exceed 1.
float ebs_Phase::sin() const {
  uint16 p = static_cast<uint16>(phaseE);
  int32 k = p >> 7;
  int32 d = (p & 127) - 64;
  float s = sinLookupArrE[k], c = cosLookupArrE[k];
  float dc = static_cast<float>(d) * c;
  return static_cast<float>(static_cast<double>(s) +
                            static_cast<double>(dc) * kStep);
}

// The same linear step with the derivative of the cosine, hence the negative factor.
float ebs_Phase::cos() const {
  uint16 p = static_cast<uint16>(phaseE);
  int32 k = p >> 7;
  int32 d = (p & 127) - 64;
  float s = sinLookupArrE[k], c = cosLookupArrE[k];
  float ds = static_cast<float>(d) * s;
  return static_cast<float>(static_cast<double>(c) +
                            static_cast<double>(ds) * -kStep);
}

// Divides the corrected sine by the corrected cosine. Near a quarter turn the divisor approaches
// zero and the result becomes very large.
float ebs_Phase::tan() const {
  uint16 p = static_cast<uint16>(phaseE);
  int32 k = p >> 7;
  int32 d = (p & 127) - 64;
  float s = sinLookupArrE[k], c = cosLookupArrE[k];
  float h = static_cast<float>(d * kStep);
  return (s + c * h) / (c - s * h);
}

// Picks one of eight sectors so that the smaller coordinate is divided by the larger and the ratio
// stays within the table. For (-1, 0) the result is 32768 - 0, which wraps to -32768, half a turn.
// The origin gives phase 0.
ebs_Phase& ebs_Phase::import(float xA, float yA) {
  int32 phase;
  if (xA < 0.0f && yA < 0.0f) {
    phase = yA > xA ? atanOf(yA / xA) + 32768 : -16384 - atanOf(xA / yA);
  } else if (xA < 0.0f) {
    phase = -xA > yA ? 32768 - atanOf(yA / -xA) : 16384 + atanOf(-xA / yA);
  } else if (yA < 0.0f) {
    phase = xA > -yA ? -atanOf(-yA / xA) : atanOf(xA / -yA) - 16384;
  } else if (xA > yA) {
    phase = atanOf(yA / xA);
  } else if (yA > 0.0f) {
    phase = 16384 - atanOf(xA / yA);
  } else {
    phase = 0;
  }
  phaseE = wrap16(phase);
  return *this;
}

ebs_Phase& ebs_Phase::interpolate(const ebs_Phase& phase1A,
                                  const ebs_Phase& phase2A, float offsetA) {
  // Written as a negation so that NaN is refused too.
  if (!(offsetA >= 0.0f && offsetA <= 1.0f)) {
    throw ert_RangeError(
        "ebs_Phase& ebs_Phase::interpolate( const ebs_Phase& phase1A, const "
        "ebs_Phase& phase2A, float offsetA ): offsetA = %f must be in "
        "intervall [0,1]",
        static_cast<double>(offsetA));
  }
  // Wrapping the difference selects the shorter way. From 30000 to -30000 it is -60000, which
  // wraps to 5536; at offset 0.5 the step is 2768 and the result 32768 wraps to -32768. Exactly
  // opposite angles give -32768, so the way then runs in the negative direction.
  int16 d = wrap16(static_cast<int32>(phase2A.phaseE) - phase1A.phaseE);
  int16 step = low16(static_cast<float>(d) * offsetA);
  phaseE = wrap16(static_cast<int32>(phase1A.phaseE) + step);
  return *this;
}

esm_OutStream& ebs_Phase::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write(static_cast<double>(phaseE) * (1.0 / 32768.0));
    outA.write("PI ");
  } else {
    outA.write(phaseE);
  }
  return outA;
}

esm_InStream& ebs_Phase::read(esm_InStream& inA) {
  if (!inA.text()) return inA.read(phaseE);
  float f = 0;
  inA.read(f);
  inA.check("PI");
  // Text 1PI scales to 32768 and wraps to -32768, so both signs of half a turn read as the same
  // phase.
  phaseE = low16(f * 32768.0f);
  return inA;
}

ebs_AbsPhase& ebs_AbsPhase::operator=(const ebs_Complex& cA) {
  absE = cA.abs();
  phaseE.import(cA.reE, cA.imE);
  return *this;
}

// The sign of a negative factor goes into the phase as half a turn: -2 times magnitude 3 at phase
// 0 gives 6 at phase -32768.
ebs_AbsPhase ebs_AbsPhase::operator*(float xA) const {
  ebs_AbsPhase result(std::fabs(xA) * absE, phaseE);
  if (xA < 0.0f) result.phaseE.phaseE = wrap16(phaseE.phaseE + 32768);
  return result;
}

bool ebs_AbsPhase::operator==(const ebs_AbsPhase& valueA) const {
  float a = std::fabs(absE), b = std::fabs(valueA.absE);
  // The tolerance scales with the larger magnitude, and <= lets two zeros match. The negation
  // makes NaN unequal.
  if (!(std::fabs(absE - valueA.absE) <= 1e-4f * (a > b ? a : b))) return false;
  // The wrapped difference keeps neighbours across the seam close: 32767 and -32767 are 2 steps
  // apart, not 65534.
  int16 d = wrap16(static_cast<int32>(phaseE.phaseE) - valueA.phaseE.phaseE);
  return d > -10 && d < 10;
}

esm_OutStream& ebs_AbsPhase::write(esm_OutStream& outA) const {
  outA.write(absE);
  if (outA.text()) {
    outA.write(" exp( ");
    phaseE.write(outA);
    outA.write("i ) ");
  } else {
    phaseE.write(outA);
  }
  return outA;
}

esm_InStream& ebs_AbsPhase::read(esm_InStream& inA) {
  inA.read(absE);
  if (inA.text()) inA.check("exp( ");
  phaseE.read(inA);
  if (inA.text()) inA.check("i )");
  return inA;
}

void ebs_AbsPhase::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ebs_AbsPhase::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

ebs_AbsPhaseArr& ebs_AbsPhaseArr::operator=(const ebs_ComplexArr& arrA) {
  convertFrom(arrA, [](const ebs_Complex& c) { return ebs_AbsPhase(c); });
  return *this;
}

ebs_Object& ebs_AbsPhaseArr::operator=(const ebs_Object& objectA) {
  const ebs_AbsPhaseArr* other =
      objectA.is(ebs_ABS_PHASE_ARR_ID)
          ? dynamic_cast<const ebs_AbsPhaseArr*>(&objectA)
          : nullptr;
  // The class test and the cast must both succeed; throwCannotConvert() must not return, as the
  // pointer is used next.
  if (other == nullptr) {
    throwCannotConvert(
        "ebs_Object& ebs_AbsPhaseArr::operator=( const ebs_Object& objectA ) : "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  return operator=(*other);
}

// The bounds are inclusive, so an empty array passes the range 0 to -1 to the heap sort.
void ebs_sortAscend(ebs_AbsPhaseArr& arrA) {
  ebs_heapSortAscend(arrA, 0, arrA.sizeE - 1);
}
void ebs_sortDescend(ebs_AbsPhaseArr& arrA) {
  ebs_heapSortDescend(arrA, 0, arrA.sizeE - 1);
}
void ebs_sortAscend(ebs_AbsPhaseArr& arrA, int32 firstA, int32 lastA) {
  ebs_heapSortAscend(arrA, firstA, lastA);
}
void ebs_sortDescend(ebs_AbsPhaseArr& arrA, int32 firstA, int32 lastA) {
  ebs_heapSortDescend(arrA, firstA, lastA);
}

// ---- ebs_Complex and ebs_ComplexArr

float ebs_Complex::abs() const {
  // The squares are formed in double because they can overflow a float: (3e30, 4e30) still gives
  // 5e30.
  return static_cast<float>(std::sqrt(static_cast<double>(reE) * reE +
                                      static_cast<double>(imE) * imE));
}

ebs_Phase ebs_Complex::phase() const {
  ebs_Phase p;
  p.import(reE, imE);
  return p;
}

ebs_Complex& ebs_Complex::operator=(const ebs_AbsPhase& valueA) {
  reE = valueA.real();
  imE = valueA.imag();
  return *this;
}

bool ebs_Complex::operator==(const ebs_Complex& cA) const {
  typedef ebs_arr_internal::FloatElement<float> F;
  return F::equal(reE, cA.reE) && F::equal(imE, cA.imE);
}

esm_OutStream& ebs_Complex::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write("( ");
    outA.write(reE);
    // The sign of the imaginary part follows the i, which lets read() expect a fixed plus for
    // negative values as well.
    outA.write(" + i");
    outA.write(imE);
    outA.write(" )");
  } else {
    outA.write(reE);
    outA.write(imE);
  }
  return outA;
}

esm_InStream& ebs_Complex::read(esm_InStream& inA) {
  if (!inA.text()) {
    inA.read(reE);
    return inA.read(imE);
  }
  inA.check("(");
  inA.read(reE);
  inA.check("+ i");
  inA.read(imE);
  inA.check(")");
  return inA;
}

void ebs_Complex::write(const char* fileA, esm_IOType kindA) const {
  esm_OutFStream out(ert_String(fileA), kindA);
  write(out);
  out.close();
}

void ebs_Complex::read(const char* fileA) {
  esm_InFStream in(ert_String(fileA), esm_IO_DETECT);
  read(in);
}

ebs_ComplexArr& ebs_ComplexArr::operator=(const ebs_AbsPhaseArr& arrA) {
  convertFrom(arrA, [](const ebs_AbsPhase& v) {
    ebs_Complex c;
    c = v;
    return c;
  });
  return *this;
}

ebs_Object& ebs_ComplexArr::operator=(const ebs_Object& objectA) {
  const ebs_ComplexArr* other =
      objectA.is(ebs_COMPLEX_ARR_ID) ? dynamic_cast<const ebs_ComplexArr*>(&objectA)
                                     : nullptr;
  if (other == nullptr) {
    throwCannotConvert(
        "ebs_Object& ebs_ComplexArr::operator=( const ebs_Object& objectA ) : "
        "cannot convert class '%s&' into '%s&'",
        objectA);
  }
  return operator=(*other);
}

ebs_Complex ebs_ComplexArr::sum() const {
  if (sizeE == 0) {
    ert_warning("ebs_Complex ebs_ComplexArr::sum() const: array is empty");
    return ebs_Complex();
  }
  // Starting from the first element relies on the empty case having returned above.
  ebs_Complex s = arrPtrE[0];
  for (int32 i = 1; i < sizeE; ++i) {
    s.reE += arrPtrE[i].reE;
    s.imE += arrPtrE[i].imE;
  }
  return s;
}

ebs_Complex ebs_ComplexArr::sqrSum() const {
  if (sizeE == 0) {
    ert_warning("ebs_Complex ebs_ComplexArr::sqrSum() const: array is empty");
    return ebs_Complex();
  }
  ebs_Complex s = ebs_sqr(arrPtrE[0]);
  for (int32 i = 1; i < sizeE; ++i) {
    ebs_Complex q = ebs_sqr(arrPtrE[i]);
    s.reE += q.reE;
    s.imE += q.imE;
  }
  return s;
}

ebs_Complex ebs_ComplexArr::mean() const {
  // Checked here and not left to sum(), which would still allow the division by a size of zero.
  if (sizeE == 0) {
    ert_warning("ebs_Complex ebs_ComplexArr::mean() const: array is empty");
    return ebs_Complex();
  }
  ebs_Complex s = sum();
  float reciprocal = 1.0f / static_cast<float>(sizeE);
  return ebs_Complex(s.reE * reciprocal, s.imE * reciprocal);
}

void ebs_sortAscend(ebs_ComplexArr& arrA) {
  ebs_heapSortAscend(arrA, 0, arrA.sizeE - 1);
}
void ebs_sortDescend(ebs_ComplexArr& arrA) {
  ebs_heapSortDescend(arrA, 0, arrA.sizeE - 1);
}
void ebs_sortAscend(ebs_ComplexArr& arrA, int32 firstA, int32 lastA) {
  ebs_heapSortAscend(arrA, firstA, lastA);
}
void ebs_sortDescend(ebs_ComplexArr& arrA, int32 firstA, int32 lastA) {
  ebs_heapSortDescend(arrA, firstA, lastA);
}
