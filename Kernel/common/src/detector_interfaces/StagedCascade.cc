/*
 * Supplies the pattern tables and number conversions of the rectangle atoms. One pattern index
 * ties the tables together: its row in the first gives cells and weights, its row in the second
 * the pattern that each turn leads to. Activities are scaled to 8 bits with one shared shift.
 */
#include "Kernel/common/src/detector_interfaces/StagedCascade.h"

namespace vde_staged {

namespace {

// The weights of each pattern but the last add up to 0, so a uniform area gives response 0; the
// single cell gives its plain sum.
const RectShape kShapes[19] = {
    {2, 1, 2, {1, -1}},
    {3, 1, 3, {1, -2, 1}},
    {4, 1, 4, {1, -1, -1, 1}},
    {1, 2, 2, {1, -1}},
    {1, 3, 3, {1, -2, 1}},
    {1, 4, 4, {1, -1, -1, 1}},
    {3, 3, 9, {1, 1, 1, 1, -8, 1, 1, 1, 1}},
    {2, 2, 4, {1, -1, -1, 1}},
    {2, 2, 4, {1, -3, 1, 1}},
    {2, 2, 4, {1, 1, 1, -3}},
    {2, 2, 4, {1, 1, -3, 1}},
    {2, 2, 4, {-3, 1, 1, 1}},
    {3, 2, 6, {1, -5, 1, 1, 1, 1}},
    {3, 2, 6, {1, 1, 1, 1, -5, 1}},
    {2, 3, 6, {1, 1, 1, -5, 1, 1}},
    {2, 3, 6, {1, 1, -5, 1, 1, 1}},
    {3, 2, 6, {1, -1, 1, -1, 1, -1}},
    {2, 3, 6, {1, -1, -1, 1, 1, -1}},
    {1, 1, 1, {1}},
};

// New pattern and whether the atom inverts, per pattern and per turn
// (right, left, mirror X, mirror Y).
struct Turned {
  int8 pattern;
  bool invert;
};
// Pattern 0 is {1, -1} side by side. A right turn puts the 1 on top, which is pattern 3 as listed;
// a left turn puts it at the bottom, the negative of pattern 3, hence invert.
const Turned kTurns[19][4] = {
    {{3, false}, {3, true}, {0, true}, {0, false}},
    {{4, false}, {4, false}, {1, false}, {1, false}},
    {{5, false}, {5, false}, {2, false}, {2, false}},
    {{0, true}, {0, false}, {3, false}, {3, true}},
    {{1, false}, {1, false}, {4, false}, {4, false}},
    {{2, false}, {2, false}, {5, false}, {5, false}},
    {{6, false}, {6, false}, {6, false}, {6, false}},
    {{7, true}, {7, true}, {7, true}, {7, true}},
    {{9, false}, {11, false}, {11, false}, {9, false}},
    {{10, false}, {8, false}, {10, false}, {8, false}},
    {{11, false}, {9, false}, {9, false}, {11, false}},
    {{8, false}, {10, false}, {8, false}, {10, false}},
    {{14, false}, {15, false}, {12, false}, {13, false}},
    {{15, false}, {14, false}, {13, false}, {12, false}},
    {{13, false}, {12, false}, {15, false}, {14, false}},
    {{12, false}, {13, false}, {14, false}, {15, false}},
    {{17, true}, {17, false}, {16, false}, {16, true}},
    {{16, false}, {16, true}, {17, true}, {17, false}},
    {{18, false}, {18, false}, {18, false}, {18, false}},
};

}  // namespace

const RectShape* rectShape(int32 iA) {
  return iA >= 0 && iA < 19 ? &kShapes[iA] : nullptr;
}

void rectTurned(int32 patternA, RectTurn turnA, int32* newPatternA,
                bool* invertA) {
  // No range check here: patternA must be 0 to 18, which turn() ensures by testing shape() first.
  const Turned& to = kTurns[patternA][turnA];
  *newPatternA = to.pattern;
  *invertA = to.invert;
}

int32 roundSat(double valueA) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(valueA)) return 0;
  const double r = std::rint(valueA);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return static_cast<int32>(0x80000000u);
  return static_cast<int32>(r);
}

void scaleActArr(const ebs_FloatArr& actArrA, int8* actArrOutA,
                 uint8* actShiftA, const char* signatureA) {
  if (actArrA.sizeE != 16) {
    throw ert_Error("%s:\nactArrA.size() = %i must be 16", signatureA,
                    actArrA.sizeE);
  }
  float largest = actArrA.arrPtrE[0];
  float smallest = actArrA.arrPtrE[0];
  for (int32 i = 1; i < 16; ++i) {
    largest = std::max(largest, actArrA.arrPtrE[i]);
    smallest = std::min(smallest, actArrA.arrPtrE[i]);
  }
  const float m = std::max(largest, -smallest);
  // Finds the smallest j from 0 to 16 that lifts the largest magnitude above 63. For 0.5, j is 7
  // (64) and the shift 9. If none does, j ends at 17 and the shift wraps to 255, which
  // shiftedActivity() turns into 0.
  int32 j = 0;
  while (j <= 16 && !(std::ldexp(static_cast<double>(m), j) > 63)) ++j;
  *actShiftA = static_cast<uint8>(16 - j);
  // Values too large for 8 bits saturate instead of wrapping to the other
  // sign.
  for (int32 i = 0; i < 16; ++i) {
    // With j = 7, -0.25 becomes -32; shifted left by 9 that is -16384, again -0.25 in 16.16.
    const int32 v =
        roundSat(std::ldexp(static_cast<double>(actArrA.arrPtrE[i]), j));
    actArrOutA[i] = static_cast<int8>(std::max(-128, std::min(127, v)));
  }
}

}  // namespace vde_staged
