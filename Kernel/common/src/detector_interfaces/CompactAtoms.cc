/*
 * Quantises atom responses into 16 bins and turns the float parameters of wave atoms into byte
 * steps through the sine and Gaussian tables. A BinTable's thresholds are stored in the scaled
 * units set by thrArr, so weight, offset and thresholds belong together.
 */
#include "Kernel/common/src/detector_interfaces/CompactAtoms.h"

#include <cmath>

namespace vde_staged {

namespace {

template <int N, class F>
std::array<float, N> table(F fA) {
  std::array<float, N> out{};
  for (int32 k = 0; k < N; ++k) out[k] = static_cast<float>(fA(k));
  return out;
}

}  // namespace

const std::array<float, 256> vde_sin256TblG = table<256>(
    [](int32 k) { return std::sin(2 * M_PI * k / 256.0); });
const std::array<float, 257> vde_gauss257TblG = table<257>([](int32 k) {
  const double t = 3.0 * (k - 128) / 128.0;
  return std::exp(-t * t);
});

int32 BinTable::index(float responseA) const {
  const int32 a = roundSat((argOffsetE + responseA) * argWeightE);
  // Here b is 15 or an index with a < thrArrE[b], and each step tries to lower it. For a value
  // between thresholds 4 and 5, b goes 7, 7, 5, 5: five thresholds lie at or below it.
  int32 b = a < thrArrE[7] ? 7 : 15;
  if (a < thrArrE[b - 4]) b -= 4;
  if (a < thrArrE[b - 2]) b -= 2;
  if (a < thrArrE[b - 1]) b -= 1;
  return b;
}

float BinTable::activity(float responseA) const {
  return static_cast<float>(
             shiftedActivity(actArrE[index(responseA)], actShiftE)) *
         (1.0f / 65536.0f);
}

void BinTable::thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA,
                      const char* signatureA) {
  if (thrArrA.sizeE != 15) {
    throw ert_Error("%s:\nthreshold array has incorrect size", signatureA);
  }
  const float d = maxA - minA;
  // An empty range gives weight 0: all thresholds become 0 and every finite response lands in bin
  // 15.
  argWeightE = d > 0 ? (1 / d) * 256 : 0;
  argOffsetE = -minA;
  for (int32 i = 0; i < 15; ++i) {
    // Over the range 0 to 2 the weight is 128, so 0.5 becomes 64, while 2 becomes 256 and is
    // clamped to 255 to fit a byte.
    const int32 t = roundSat((thrArrA.arrPtrE[i] - minA) * argWeightE);
    thrArrE[i] = static_cast<uint8>(std::min(std::max(t, 0), 255));
  }
  for (int32 i = 0; i < 16; ++i) actArrE[i] = static_cast<int8>(i);
}

void BinTable::thrArr(const ebs_FloatArr& thrArrA, const char* signatureA) {
  // A list of the wrong size passes zeros, so its elements are not touched before the size check
  // refuses it.
  const bool full = thrArrA.sizeE == 15;
  thrArr(full ? thrArrA.arrPtrE[0] : 0, full ? thrArrA.arrPtrE[14] : 0,
         thrArrA, signatureA);
}

void BinTable::writeTables(esm_OutStream& outA) const {
  writeList(outA, "thr arr = (", thrArrE, 15);
  writeList(outA, "act arr = (", actArrE, 16);
  esm_writeAligned(outA, "act shift = ", actShiftE);
}

void BinTable::readTables(esm_InStream& inA) {
  readList(inA, "thr arr = (", thrArrE, 15);
  readList(inA, "act arr = (", actArrE, 16);
  esm_readField(inA, "act shift", actShiftE);
}

void waveVector(float kA, float angleA, int8* kxA, int8* kyA,
                const char* signatureA) {
  // The factor is 256 / (2 pi), radians to 1/256 turns: k = pi/2 at angle 0 gives kx = 64, while k
  // = pi gives 128 and is refused.
  const int32 kx = roundSat(std::cos(angleA) * kA * 40.74367f);
  const int32 ky = roundSat(std::sin(angleA) * kA * 40.74367f);
  if (kx < -128 || kx > 127) {
    throw ert_Error("%s:\nkx (%i) out of range", signatureA, kx);
  }
  if (ky < -128 || ky > 127) {
    throw ert_Error("%s:\nky (%i) out of range", signatureA, ky);
  }
  *kxA = static_cast<int8>(kx);
  *kyA = static_cast<int8>(ky);
}

void waveWindow(int32 colsA, float kA, float sigmaA, uint8* startA,
                uint8* stepA, const char* signatureA) {
  const float r = (kA / sigmaA) * 0.7071f;
  int64 step = 0;
  int64 start = 0;
  // With an even count the centre falls between two cells, so the step is kept even and halves
  // exactly. For 4 columns and r = 0.75, step is 32 and start 80, sampling 80, 112, 144, 176
  // around 128. With 5 columns start is 64 and the middle sample is 128 itself.
  if (colsA % 2 == 0) {
    step = 2 * int64(roundSat(r * 64 / 3.0));
    start = 128 - step / 2 - int64((colsA - 1) >> 1) * step;
  } else {
    step = roundSat(r * 128 / 3.0);
    start = 128 - int64(colsA >> 1) * step;
  }
  // A negative k or sigma (or a ratio that is no number) gives a negative
  // step: the window would run off the table.
  if (start < 0 || step < 0 || !(r == r)) {
    throw ert_Error(
        "%s:\ngaussian index out of range: reduce ratio ( k / sigma )",
        signatureA);
  }
  if (start > 255) {
    throw ert_Error("%s:\ngStart (%i) out of range", signatureA,
                    static_cast<int32>(std::min<int64>(start, 2147483647)));
  }
  // One column keeps start at 128 whatever the step, so the step needs its own limit.
  if (step > 255) {
    throw ert_Error("%s:\ngStep (%i) out of range", signatureA,
                    static_cast<int32>(std::min<int64>(step, 2147483647)));
  }
  *startA = static_cast<uint8>(start);
  *stepA = static_cast<uint8>(step);
}

}  // namespace vde_staged
