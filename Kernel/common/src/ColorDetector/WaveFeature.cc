#include "Kernel/common/src/ColorDetector/WaveFeature.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "Kernel/common/src/ColorDetector/Functions.h"
#include "Kernel/common/src/ColorDetector/Patch.h"

namespace {

template <int N, class F>
std::array<float, N> table(F fA) {
  std::array<float, N> out{};
  for (int32 k = 0; k < N; ++k) out[k] = static_cast<float>(fA(k));
  return out;
}

}  // namespace

const std::array<float, 256> vcf_sin256TblG = table<256>(
    [](int32 k) { return std::sin(2 * M_PI * k / 256.0); });
const std::array<float, 257> vcf_gauss257TblG = table<257>([](int32 k) {
  const double t = 3.0 * (k - 128) / 128.0;
  return std::exp(-t * t);
});

namespace {

inline uint32 waveAt(const uint32* iiA, uint32 intWidthA, int64 cA, int64 rA,
                 uint32 kA) {
  return iiA[rA * intWidthA + 4 * cA + kA];
}

inline uint32 boxSum(const uint32* iiA, uint32 intWidthA, int64 x0A,
                     int64 y0A, int64 x1A, int64 y1A, uint32 kA) {
  return waveAt(iiA, intWidthA, x0A, y0A, kA) - waveAt(iiA, intWidthA, x1A, y0A, kA) -
         waveAt(iiA, intWidthA, x0A, y1A, kA) + waveAt(iiA, intWidthA, x1A, y1A, kA);
}


}  // namespace

float vcf_WaveData::response(const uint32* iiA, const uint32* ii2A,
                             uint32 intWidthA, int32 colsA, float minVarA,
                             float meanWeightA) const {
  const int32 n = colsA;
  const uint32 k = colorE;
  const int64 x1 = xE + int64(n) * wE;
  const int64 y1 = yE + int64(n) * hE;
  const float s = static_cast<float>(boxSum(iiA, intWidthA, xE, yE, x1, y1, k));
  const float s2 =
      static_cast<float>(boxSum(ii2A, intWidthA, xE, yE, x1, y1, k));
  const float area = static_cast<float>(int64(n) * wE * hE * n);
  const float v = s2 * area - s * s;
  if (area * area * minVarA >= v) return 0;
  const float m = s * meanWeightA;
  const int32 px = ((n % 2 == 0) ? (kxE >> 1) : 0) - (n >> 1) * kxE;
  const int32 py = ((n % 2 == 0) ? (kyE >> 1) : 0) - (n >> 1) * kyE;
  float re = 0;
  float im = 0;
  for (int32 j = 0; j < n; ++j) {
    float rowRe = 0;
    float rowIm = 0;
    const int64 cy = yE + int64(j) * hE;
    for (int32 i = 0; i < n; ++i) {
      const int64 cx = xE + int64(i) * wE;
      const int32 c = static_cast<int32>(
          boxSum(iiA, intWidthA, cx, cy, cx + wE, cy + hE, k));
      float d = static_cast<float>(c) - m;
      if (gaussStepE != 0) d *= vcf_gauss257TblG[gaussStartE + i * gaussStepE];
      const uint32 p = static_cast<uint32>(px + py + i * kxE + j * kyE) & 255u;
      rowRe += d * vcf_sin256TblG[(p + 64) & 255u];
      rowIm += d * vcf_sin256TblG[p];
    }
    if (gaussStepE != 0) {
      const float g = vcf_gauss257TblG[gaussStartE + j * gaussStepE];
      rowRe *= g;
      rowIm *= g;
    }
    re += rowRe;
    im += rowIm;
  }
  return (re * re + im * im) / v;
}

bool vcf_WaveData::inside(int32 patchWidthA, int32 patchHeightA,
                          int32 colsA) const {
  // Four channels in the tables, and a grid that has no negative extent.
  if (colsA < 0 || colorE > 3) return false;
  if (gaussStepE != 0 && colsA > 0 &&
      gaussStartE + int64(colsA - 1) * gaussStepE > 256) {
    return false;
  }
  return xE + int64(colsA) * wE <= patchWidthA &&
         yE + int64(colsA) * hE <= patchHeightA;
}

void vcf_WaveData::checkIntegrity(int32 patchWidthA, int32 patchHeightA,
                                  int32 colsA) const {
  if (!inside(patchWidthA, patchHeightA, colsA)) {
    throw ert_Error(
        "void vcf_WaveData::checkIntegrity( int32 patchWidthA, int32 "
        "patchHeightA, int32 colsA ) const:\nIntegrity test failed");
  }
}

bool vcf_WaveData::create(int32 patchWidthA, int32 patchHeightA, int32 xA,
                          int32 yA, int32 wA, int32 hA, int32 colsA, float kA,
                          float angleA, float sigmaA, int32 colorA) {
  const char* signature =
      "bool vcf_WaveData::create( int32 patchWidthA, int32 patchHeightA, "
      "int32 xA, int32 yA, int32 wA, int32 hA, int32 colsA, float kA, float "
      "angleA, float sigmaA, int32 colorA )";
  xE = static_cast<uint8>(xA);
  yE = static_cast<uint8>(yA);
  wE = static_cast<uint8>(wA);
  hE = static_cast<uint8>(hA);
  const int32 kx = vcf_staged::roundSat(std::cos(angleA) * kA * 40.74367f);
  const int32 ky = vcf_staged::roundSat(std::sin(angleA) * kA * 40.74367f);
  if (kx < -128 || kx > 127) {
    throw ert_Error("%s:\nkx (%i) out of range", signature, kx);
  }
  if (ky < -128 || ky > 127) {
    throw ert_Error("%s:\nky (%i) out of range", signature, ky);
  }
  kxE = static_cast<int8>(kx);
  kyE = static_cast<int8>(ky);
  const float r = (kA / sigmaA) * 0.7071f;
  int64 step = 0;
  int64 start = 0;
  if (colsA % 2 == 0) {
    step = 2 * int64(vcf_staged::roundSat(r * 64 / 3.0));
    start = 128 - step / 2 - int64((colsA - 1) >> 1) * step;
  } else {
    step = vcf_staged::roundSat(r * 128 / 3.0);
    start = 128 - int64(colsA >> 1) * step;
  }
  if (start < 0) {
    throw ert_Error(
        "%s:\ngaussian index out of range: reduce ratio ( k / sigma )",
        signature);
  }
  if (start > 255) {
    throw ert_Error("%s:\ngStart (%i) out of range", signature,
                    static_cast<int32>(std::min<int64>(start, 2147483647)));
  }
  if (step > 255) {
    throw ert_Error("%s:\ngStep (%i) out of range", signature,
                    static_cast<int32>(std::min<int64>(step, 2147483647)));
  }
  gaussStartE = static_cast<uint8>(start);
  gaussStepE = static_cast<uint8>(step);
  binE = vcf_staged::BinTable();
  binE.argWeightE = 1;
  colorE = static_cast<uint32>(colorA);
  return xE + int64(colsA) * wE <= patchWidthA &&
         yE + int64(colsA) * hE <= patchHeightA;
}

void vcf_WaveData::thrArr(const ebs_FloatArr& thrArrA) {
  binE.thrArr(thrArrA,
              "void vcf_WaveData::thrArr( const ebs_FloatArr& thrArrA )");
}

void vcf_WaveData::thrArr(float minA, float maxA,
                          const ebs_FloatArr& thrArrA) {
  binE.thrArr(minA, maxA, thrArrA,
              "void vcf_WaveData::thrArr( float minA, float maxA, const "
              "ebs_FloatArr& thrArrA )");
}

void vcf_WaveData::actArr(const ebs_FloatArr& actArrA) {
  binE.actArr(actArrA,
              "void vcf_WaveData::actArr( const ebs_FloatArr& actArrA )");
}

void vcf_WaveData::rotateRight(int32 patchHeightA, int32 colsA) {
  vcf_rotateRight(&xE, &yE, static_cast<uint8>(colsA * hE), patchHeightA);
  std::swap(wE, hE);
  const int8 kx = kxE;
  kxE = static_cast<int8>(static_cast<uint8>(-kyE));
  kyE = kx;
}

void vcf_WaveData::rotateLeft(int32 patchWidthA, int32 colsA) {
  vcf_rotateLeft(&xE, &yE, static_cast<uint8>(colsA * wE), patchWidthA);
  std::swap(wE, hE);
  const int8 kx = kxE;
  kxE = kyE;
  kyE = static_cast<int8>(static_cast<uint8>(-kx));
}

void vcf_WaveData::mirrorX(int32 patchWidthA, int32 colsA) {
  vcf_mirrorX(&xE, static_cast<uint8>(colsA * wE), patchWidthA);
  kxE = static_cast<int8>(static_cast<uint8>(-kxE));
}

void vcf_WaveData::mirrorY(int32 patchHeightA, int32 colsA) {
  vcf_mirrorY(&yE, static_cast<uint8>(colsA * hE), patchHeightA);
  kyE = static_cast<int8>(static_cast<uint8>(-kyE));
}

esm_OutStream& vcf_WaveData::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write("x = ").write(xE).write(" y = ").write(yE).write(" w = ");
    outA.write(wE).write(" h = ").write(hE).write(" kx = ").write(kxE);
    outA.write(" ky = ").write(kyE);
    esm_endl(outA);
    outA.write("gauss start = ").write(gaussStartE).write(" gauss step = ");
    outA.write(gaussStepE).write(" arg weight = ").write(binE.argWeightE);
    outA.write(" arg offset = ").write(binE.argOffsetE);
    esm_endl(outA);
  } else {
    outA.write(xE).write(yE).write(wE).write(hE).write(kxE).write(kyE);
    outA.write(gaussStartE).write(gaussStepE);
    outA.write(binE.argWeightE).write(binE.argOffsetE);
  }
  vcf_staged::writeList(outA, "thr arr = (", binE.thrArrE, 15);
  vcf_staged::writeList(outA, "act arr = (", binE.actArrE, 16);
  esm_writeAligned(outA, "act shift = ", binE.actShiftE);
  esm_writeAligned(outA, "color = ", colorE);
  return outA;
}

esm_InStream& vcf_WaveData::read(esm_InStream& inA) {
  esm_readField(inA, "x", xE);
  esm_readField(inA, "y", yE);
  esm_readField(inA, "w", wE);
  esm_readField(inA, "h", hE);
  esm_readField(inA, "kx", kxE);
  esm_readField(inA, "ky", kyE);
  esm_readField(inA, "gauss start", gaussStartE);
  esm_readField(inA, "gauss step", gaussStepE);
  esm_readField(inA, "arg weight", binE.argWeightE);
  esm_readField(inA, "arg offset", binE.argOffsetE);
  vcf_staged::readList(inA, "thr arr = (", binE.thrArrE, 15);
  vcf_staged::readList(inA, "act arr = (", binE.actArrE, 16);
  esm_readField(inA, "act shift", binE.actShiftE);
  esm_readField(inA, "color", colorE);
  return inA;
}

void vcf_WaveFeature::transformAtom(vcf_WaveData& atomA, Turn turnA) const {
  switch (turnA) {
    case kRotateRight: atomA.rotateRight(patchHeightE, colsE); break;
    case kRotateLeft: atomA.rotateLeft(patchWidthE, colsE); break;
    case kMirrorX: atomA.mirrorX(patchWidthE, colsE); break;
    case kMirrorY: atomA.mirrorY(patchHeightE, colsE); break;
  }
}

float vcf_WaveFeature::atomActivity(const vcf_WaveData& atomA,
                                    const vcf_Patch& patchA) const {
  const float meanWeight =
      static_cast<float>(1.0 / (static_cast<double>(colsE) * colsE));
  return atomA.activity(atomA.response(patchA.linE, patchA.sqrE,
                                       static_cast<uint32>(patchA.intWidthE),
                                       colsE, minVarianceE, meanWeight));
}

int32 vcf_WaveFeature::evaluate(const vcf_Patch& patchA,
                                vcf_Opinion& opinionA) const {
  // Acceptance needs one threshold per stage; reading fills a missing list.
  const bool accepts = accThrArrE.sizeE >= stages();
  return evaluateFloat(patchA, opinionA, accepts ? &accThrArrE : nullptr);
}

float vcf_WaveFeature::activity(const vcf_Patch& patchA) const {
  return activityFloat(patchA);
}

esm_OutStream& vcf_WaveFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =    ", patchWidthE);
  esm_writeAligned(outA, "patch height =   ", patchHeightE);
  esm_writeAligned(outA, "min variance =   ", minVarianceE);
  esm_writeAligned(outA, "cols =           ", colsE);
  writeStaged(outA,
              {"stage size arr = ", "acc thr arr =    ", "rej thr arr =    ",
               "fpr arr =        ", "specs =          ", "active stages =  "},
              &accThrArrE);
  return outA;
}

esm_InStream& vcf_WaveFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vcf_WaveFeature read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "min variance", read.minVarianceE);
  esm_readField(inA, "cols", read.colsE);
  readStaged(inA, read, &read.accThrArrE);
  if (read.accThrArrE.sizeE == 0) {
    // Without acceptance thresholds the cascade never accepts early.
    read.accThrArrE.size(read.rejThrArrE.sizeE, false);
    for (int32 i = 0; i < read.accThrArrE.sizeE; ++i) {
      read.accThrArrE.arrPtrE[i] = std::numeric_limits<float>::max();
    }
  }
  *this = read;
  checkIntegrity();
  return inA;
}
