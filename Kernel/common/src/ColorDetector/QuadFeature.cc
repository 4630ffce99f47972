#include "Kernel/common/src/ColorDetector/QuadFeature.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/ColorDetector/Functions.h"
#include "Kernel/common/src/ColorDetector/Patch.h"

namespace vcf_staged {

int32 BinTable::index(float responseA) const {
  const int32 a = roundSat((argOffsetE + responseA) * argWeightE);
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
  argWeightE = d > 0 ? (1 / d) * 256 : 0;
  argOffsetE = -minA;
  for (int32 i = 0; i < 15; ++i) {
    const int32 t = roundSat((thrArrA.arrPtrE[i] - minA) * argWeightE);
    thrArrE[i] = static_cast<uint8>(std::min(std::max(t, 0), 255));
  }
  for (int32 i = 0; i < 16; ++i) actArrE[i] = static_cast<int8>(i);
}

void BinTable::thrArr(const ebs_FloatArr& thrArrA, const char* signatureA) {
  const bool full = thrArrA.sizeE == 15;
  thrArr(full ? thrArrA.arrPtrE[0] : 0, full ? thrArrA.arrPtrE[14] : 0,
         thrArrA, signatureA);
}

}  // namespace vcf_staged

namespace {

inline uint32 at(const uint32* iiA, uint32 intWidthA, int32 cA, int32 rA,
                 int32 kA) {
  return iiA[static_cast<int64>(rA) * intWidthA + 4 * cA + kA];
}


}  // namespace

int32 vcf_QuadData::sign(int32 rowA, int32 colA) const {
  if (rowA < 0 || rowA > 3 || colA < 0 || colA > 3) return 0;
  return (sigE >> (rowA * 4 + colA)) & 1 ? 1 : -1;
}

void vcf_QuadData::setSig(uint16* sigPtrA, int32 rowA, int32 colA,
                          bool valA) {
  if (rowA < 0 || rowA > 3 || colA < 0 || colA > 3) {
    throw ert_Error(
        "static void vcf_QuadData::setSig( uint16* sigPtrA, int32 rowA, "
        "int32 colA, bool valA ):\nrow or column out of range");
  }
  const uint16 bit = static_cast<uint16>(1u << (rowA * 4 + colA));
  *sigPtrA = static_cast<uint16>(valA ? (*sigPtrA | bit) : (*sigPtrA & ~bit));
}

bool vcf_QuadData::getSig(const uint16* sigPtrA, int32 rowA, int32 colA) {
  if (rowA < 0 || rowA > 3 || colA < 0 || colA > 3) {
    throw ert_Error(
        "static bool vcf_QuadData::getSig( const uint16* sigPtrA, int32 rowA, "
        "int32 colA ):\nrow or column out of range");
  }
  return (*sigPtrA >> (rowA * 4 + colA)) & 1;
}

void vcf_QuadData::createCoeffArr() {
  for (int32 i = 0; i < 25; ++i) {
    const int32 r = i / 5;
    const int32 c = i % 5;
    coeffE[i] = static_cast<int8>(sign(r, c) - sign(r, c - 1) -
                                  sign(r - 1, c) + sign(r - 1, c - 1));
  }
}

float vcf_QuadData::response(const uint32* iiA, const uint32* ii2A,
                             uint32 intWidthA, float minVarA) const {
  const int32 x1 = xE + 4 * wE;
  const int32 y1 = yE + 4 * hE;
  const uint32 s = at(iiA, intWidthA, xE, yE, colorE) -
                   at(iiA, intWidthA, x1, yE, colorE) -
                   at(iiA, intWidthA, xE, y1, colorE) +
                   at(iiA, intWidthA, x1, y1, colorE);
  const uint32 s2 = at(ii2A, intWidthA, xE, yE, colorE) -
                    at(ii2A, intWidthA, x1, yE, colorE) -
                    at(ii2A, intWidthA, xE, y1, colorE) +
                    at(ii2A, intWidthA, x1, y1, colorE);
  const float area = static_cast<float>(16 * wE * hE);
  const float sf = static_cast<float>(s);
  const float v = static_cast<float>(s2) * area - sf * sf;
  if (area * area * minVarA >= v) return 0;
  uint32 t = 0;
  for (int32 i = 0; i < 25; ++i) {
    const int32 r = i / 5;
    const int32 c = i % 5;
    t += static_cast<uint32>(static_cast<int32>(coeffE[i])) *
         at(iiA, intWidthA, xE + c * wE, yE + r * hE, colorE);
  }
  return static_cast<float>(static_cast<int32>(t)) / std::sqrt(v);
}

bool vcf_QuadData::inside(int32 patchWidthA, int32 patchHeightA) const {
  // The tables hold four channels: another one would read past them.
  if (colorE > 3) return false;
  return xE + 4 * wE <= patchWidthA && yE + 4 * hE <= patchHeightA;
}

void vcf_QuadData::checkIntegrity(int32 patchWidthA,
                                  int32 patchHeightA) const {
  if (!inside(patchWidthA, patchHeightA)) {
    throw ert_Error(
        "void vcf_QuadData::checkIntegrity( int32 patchWidthA, int32 "
        "patchHeightA ) const:\nIntegrity test failed");
  }
}

bool vcf_QuadData::create(int32 patchWidthA, int32 patchHeightA, int32 xA,
                          int32 yA, int32 wA, int32 hA, uint16 sigA,
                          int32 colorA) {
  xE = static_cast<uint8>(xA);
  yE = static_cast<uint8>(yA);
  wE = static_cast<uint8>(wA);
  hE = static_cast<uint8>(hA);
  sigE = sigA;
  colorE = static_cast<uint8>(colorA);
  std::fill(binE.thrArrE, binE.thrArrE + 15, uint8(0));
  std::fill(binE.actArrE, binE.actArrE + 16, int8(0));
  createCoeffArr();
  return inside(patchWidthA, patchHeightA);
}

void vcf_QuadData::thrArr(const ebs_FloatArr& thrArrA) {
  binE.thrArr(thrArrA,
              "void vcf_QuadData::thrArr( const ebs_FloatArr& thrArrA )");
}

void vcf_QuadData::thrArr(float minA, float maxA,
                          const ebs_FloatArr& thrArrA) {
  binE.thrArr(minA, maxA, thrArrA,
              "void vcf_QuadData::thrArr( float minA, float maxA, const "
              "ebs_FloatArr& thrArrA )");
}

void vcf_QuadData::actArr(const ebs_FloatArr& actArrA) {
  binE.actArr(actArrA,
              "void vcf_QuadData::actArr( const ebs_FloatArr& actArrA )");
}

namespace {

// The sign pattern with the cell (r, c) moved to placeA(r, c).
template <class PlaceF>
uint16 movedSig(uint16 sigA, PlaceF placeA) {
  uint16 out = 0;
  for (int32 r = 0; r < 4; ++r) {
    for (int32 c = 0; c < 4; ++c) {
      if ((sigA >> (r * 4 + c)) & 1) {
        int32 nr = 0;
        int32 nc = 0;
        placeA(r, c, &nr, &nc);
        out = static_cast<uint16>(out | (1u << (nr * 4 + nc)));
      }
    }
  }
  return out;
}

}  // namespace

void vcf_QuadData::rotateRight(int32 patchHeightA) {
  vcf_rotateRight(&xE, &yE, static_cast<uint8>(4 * hE), patchHeightA);
  std::swap(wE, hE);
  sigE = movedSig(sigE, [](int32 r, int32 c, int32* nr, int32* nc) {
    *nr = c;
    *nc = 3 - r;
  });
  createCoeffArr();
}

void vcf_QuadData::rotateLeft(int32 patchWidthA) {
  vcf_rotateLeft(&xE, &yE, static_cast<uint8>(4 * wE), patchWidthA);
  std::swap(wE, hE);
  sigE = movedSig(sigE, [](int32 r, int32 c, int32* nr, int32* nc) {
    *nr = 3 - c;
    *nc = r;
  });
  createCoeffArr();
}

void vcf_QuadData::mirrorX(int32 patchWidthA) {
  vcf_mirrorX(&xE, static_cast<uint8>(4 * wE), patchWidthA);
  sigE = movedSig(sigE, [](int32 r, int32 c, int32* nr, int32* nc) {
    *nr = r;
    *nc = 3 - c;
  });
  createCoeffArr();
}

void vcf_QuadData::mirrorY(int32 patchHeightA) {
  vcf_mirrorY(&yE, static_cast<uint8>(4 * hE), patchHeightA);
  sigE = movedSig(sigE, [](int32 r, int32 c, int32* nr, int32* nc) {
    *nr = 3 - r;
    *nc = c;
  });
  createCoeffArr();
}

esm_OutStream& vcf_QuadData::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write("x = ").write(xE).write(" y = ").write(yE).write(" w = ");
    outA.write(wE).write(" h = ").write(hE).write(" sig = ").write(sigE);
    esm_endl(outA);
    outA.write("color = ").write(colorE);
    esm_endl(outA);
    outA.write("arg weight = ").write(binE.argWeightE);
    outA.write(" arg offset = ").write(binE.argOffsetE);
    esm_endl(outA);
  } else {
    outA.write(xE).write(yE).write(wE).write(hE).write(sigE).write(colorE);
    outA.write(binE.argWeightE).write(binE.argOffsetE);
  }
  vcf_staged::writeList(outA, "thr arr = (", binE.thrArrE, 15);
  vcf_staged::writeList(outA, "act arr = (", binE.actArrE, 16);
  esm_writeAligned(outA, "act shift = ", binE.actShiftE);
  return outA;
}

esm_InStream& vcf_QuadData::read(esm_InStream& inA) {
  esm_readField(inA, "x", xE);
  esm_readField(inA, "y", yE);
  esm_readField(inA, "w", wE);
  esm_readField(inA, "h", hE);
  esm_readField(inA, "sig", sigE);
  esm_readField(inA, "color", colorE);
  esm_readField(inA, "arg weight", binE.argWeightE);
  esm_readField(inA, "arg offset", binE.argOffsetE);
  vcf_staged::readList(inA, "thr arr = (", binE.thrArrE, 15);
  vcf_staged::readList(inA, "act arr = (", binE.actArrE, 16);
  esm_readField(inA, "act shift", binE.actShiftE);
  createCoeffArr();
  return inA;
}

void vcf_QuadFeature::transformAtom(vcf_QuadData& atomA, Turn turnA) const {
  switch (turnA) {
    case kRotateRight: atomA.rotateRight(patchHeightE); break;
    case kRotateLeft: atomA.rotateLeft(patchWidthE); break;
    case kMirrorX: atomA.mirrorX(patchWidthE); break;
    case kMirrorY: atomA.mirrorY(patchHeightE); break;
  }
}

float vcf_QuadFeature::atomActivity(const vcf_QuadData& atomA,
                                    const vcf_Patch& patchA) const {
  return atomA.activity(atomA.response(patchA.linE, patchA.sqrE,
                                       static_cast<uint32>(patchA.intWidthE),
                                       minVarianceE));
}

int32 vcf_QuadFeature::evaluate(const vcf_Patch& patchA,
                                vcf_Opinion& opinionA) const {
  return evaluateFloat(patchA, opinionA, nullptr);
}

float vcf_QuadFeature::activity(const vcf_Patch& patchA) const {
  return activityFloat(patchA);
}

esm_OutStream& vcf_QuadFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =    ", patchWidthE);
  esm_writeAligned(outA, "patch height =   ", patchHeightE);
  esm_writeAligned(outA, "min variance =   ", minVarianceE);
  writeStaged(outA,
              {"stage size arr = ", nullptr, "rej thr arr =    ",
               "fpr arr =        ", "specs =          ", "active stages = "},
              nullptr);
  return outA;
}

esm_InStream& vcf_QuadFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vcf_QuadFeature read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "min variance", read.minVarianceE);
  readStaged(inA, read, nullptr);
  *this = read;
  checkIntegrity();
  return inA;
}
