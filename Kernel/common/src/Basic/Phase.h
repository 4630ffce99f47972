#ifndef KERNEL_COMMON_SRC_BASIC_PHASE_H_
#define KERNEL_COMMON_SRC_BASIC_PHASE_H_

#include "Kernel/common/src/Basic/Complex.h"
#include "Kernel/common/src/Basic/TypedArr.h"

// An angle in 65536 steps to the circle (int16, wrapping); sine, cosine,
// tangent and arc tangent come from process-wide tables that ebs_init()
// builds once. Stored as text "<f>PI " (f = phase / 32768) or the int16.
class ebs_Phase {
 public:
  int16 phaseE;

  static float* sinLookupArrE;
  static float* cosLookupArrE;
  static int16* atanLookupArrE;
  static void initLookups();

  ebs_Phase() : phaseE(0) {}
  explicit ebs_Phase(int16 phaseA) : phaseE(phaseA) {}

  float sin() const;
  float cos() const;
  float tan() const;
  // The angle of the point (re, im).
  ebs_Phase& import(float reA, float imA);
  // The point at offsetA of the shorter way from phase1A to phase2A; an
  // offset outside [0, 1] (or NaN) throws ert_RangeError.
  ebs_Phase& interpolate(const ebs_Phase& phase1A, const ebs_Phase& phase2A,
                         float offsetA);
  bool operator==(const ebs_Phase& phaseA) const { return phaseE == phaseA.phaseE; }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
};

// A magnitude with a phase. Stored as text "<m> exp( <phase>i ) ", binary
// the float and the int16 (6 bytes).
class ebs_AbsPhase {
 public:
  float absE;
  ebs_Phase phaseE;

  ebs_AbsPhase() : absE(0) {}
  ebs_AbsPhase(float absA, ebs_Phase phaseA) : absE(absA), phaseE(phaseA) {}
  explicit ebs_AbsPhase(const ebs_Complex& cA) { operator=(cA); }
  ebs_AbsPhase& operator=(const ebs_Complex& cA);
  float real() const { return absE * phaseE.cos(); }
  float imag() const { return absE * phaseE.sin(); }
  ebs_AbsPhase operator*(float xA) const;
  // Magnitudes within 1e-4 relative, phases less than 10 steps apart.
  bool operator==(const ebs_AbsPhase& valueA) const;
  bool operator!=(const ebs_AbsPhase& valueA) const { return !operator==(valueA); }
  // By magnitude alone (for the sorts).
  bool operator<(const ebs_AbsPhase& valueA) const { return absE < valueA.absE; }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType kindA) const;
  void read(const char* fileA);
};

namespace ebs_arr_internal {
template <>
struct Element<ebs_AbsPhase> {
  static const bool raw = false;
  static void write(esm_OutStream& outA, const ebs_AbsPhase& valueA) {
    valueA.write(outA);
  }
  static void read(esm_InStream& inA, ebs_AbsPhase& valueA) { valueA.read(inA); }
  static bool equal(const ebs_AbsPhase& aA, const ebs_AbsPhase& bA) {
    return aA == bA;
  }
};
template <>
struct Scalar<ebs_AbsPhase> {
  static float of(const ebs_AbsPhase& valueA) { return valueA.absE; }
};
}  // namespace ebs_arr_internal

// Array of magnitude-phase values (class 1); sorts go by magnitude.
class ebs_AbsPhaseArr
    : public ebs_TypedArr<ebs_AbsPhase, ebs_AbsPhaseArr, ebs_ABS_PHASE_ARR_ID,
                          false> {
 public:
  ebs_AbsPhaseArr() {}
  explicit ebs_AbsPhaseArr(int32 sizeA) { size(sizeA, false); }
  ebs_AbsPhaseArr(const ebs_AbsPhaseArr& arrA)
      : ert_RefCounter(), ebs_TypedArr(arrA) {}
  explicit ebs_AbsPhaseArr(const ebs_ComplexArr& arrA) { operator=(arrA); }
  explicit ebs_AbsPhaseArr(const ebs_Object& objectA) { operator=(objectA); }
  ~ebs_AbsPhaseArr() override {}

  void size(int32 sizeA) { Arr::size(sizeA, false); }
  using ebs_TypedArr::size;
  ebs_AbsPhaseArr& operator=(const ebs_AbsPhaseArr& arrA) {
    assignRaw(arrA);
    return *this;
  }
  ebs_AbsPhaseArr& operator=(const ebs_ComplexArr& arrA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
};

void ebs_sortAscend(ebs_AbsPhaseArr& arrA);
void ebs_sortDescend(ebs_AbsPhaseArr& arrA);
void ebs_sortAscend(ebs_AbsPhaseArr& arrA, int32 firstA, int32 lastA);
void ebs_sortDescend(ebs_AbsPhaseArr& arrA, int32 firstA, int32 lastA);

#endif  // KERNEL_COMMON_SRC_BASIC_PHASE_H_
