#include "Kernel/common/src/ColorDetector/RectFeature.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/ColorDetector/Functions.h"
#include "Kernel/common/src/ColorDetector/Patch.h"

namespace {

using vcf_staged::wrapAdd;
using vcf_staged::wrapMul;

struct Shape {
  int32 cols;
  int32 rows;
  int32 n;
  int32 weights[9];  // row by row
};

const Shape kShapes[19] = {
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

// New shape and whether the atom inverts, per shape and per turn (right,
// left, mirror X, mirror Y).
struct Turned {
  int8 shape;
  bool invert;
};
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

const Shape* shapeOf(uint8 typeA) {
  return typeA <= 75 ? &kShapes[typeA >> 2] : nullptr;
}

const Shape& validShape(uint8 typeA, const char* signatureA) {
  const Shape* shape = shapeOf(typeA);
  if (shape == nullptr) throw ert_Error("%s:\ninvalid type", signatureA);
  return *shape;
}

// I(c, r) on channel kA relative to iiA.
inline int32 corner(const uint32* iiA, uint32 intWidthA, int32 cA, int32 rA,
                    int32 kA) {
  return static_cast<int32>(
      iiA[static_cast<int64>(rA) * intWidthA + 4 * cA + kA]);
}

inline int32 box(const uint32* iiA, uint32 intWidthA, int32 x0A, int32 y0A,
                 int32 x1A, int32 y1A, int32 kA) {
  const uint32 sum = static_cast<uint32>(corner(iiA, intWidthA, x0A, y0A, kA)) -
                     static_cast<uint32>(corner(iiA, intWidthA, x1A, y0A, kA)) -
                     static_cast<uint32>(corner(iiA, intWidthA, x0A, y1A, kA)) +
                     static_cast<uint32>(corner(iiA, intWidthA, x1A, y1A, kA));
  return static_cast<int32>(sum);
}

// Turned or mirrored atom: position first (extents as 8-bit values), then
// the shape and the inversion.
void turn(vcf_RectData& atomA, int32 turnA, int32 sizeA,
          const char* signatureA) {
  const Shape* shape = shapeOf(atomA.typeE);
  if (shape == nullptr) {
    throw ert_Error("%s: unhandled type '%i'", signatureA,
                    static_cast<int32>(atomA.typeE));
  }
  const uint8 extW = static_cast<uint8>(shape->cols * atomA.wE);
  const uint8 extH = static_cast<uint8>(shape->rows * atomA.hE);
  switch (turnA) {
    case 0:
      vcf_rotateRight(&atomA.xE, &atomA.yE, extH, sizeA);
      std::swap(atomA.wE, atomA.hE);
      break;
    case 1:
      vcf_rotateLeft(&atomA.xE, &atomA.yE, extW, sizeA);
      std::swap(atomA.wE, atomA.hE);
      break;
    case 2:
      vcf_mirrorX(&atomA.xE, extW, sizeA);
      break;
    default:
      vcf_mirrorY(&atomA.yE, extH, sizeA);
      break;
  }
  const Turned& to = kTurns[atomA.typeE >> 2][turnA];
  atomA.typeE = static_cast<uint8>((to.shape << 2) | (atomA.typeE & 3));
  if (to.invert) atomA.invert();
}

}  // namespace

namespace vcf_staged {

int32 roundSat(double valueA) {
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
  int32 j = 0;
  while (j <= 16 && !(std::ldexp(static_cast<double>(m), j) > 63)) ++j;
  *actShiftA = static_cast<uint8>(16 - j);
  for (int32 i = 0; i < 16; ++i) {
    actArrOutA[i] = static_cast<int8>(static_cast<uint8>(static_cast<uint32>(
        roundSat(std::ldexp(static_cast<double>(actArrA.arrPtrE[i]), j)))));
  }
}

}  // namespace vcf_staged

int32 vcf_RectData::response(const uint32* iiA, uint32 intWidthA) const {
  const Shape* shape = shapeOf(typeE);
  if (shape == nullptr) return 0;
  const int32 k = typeE & 3;
  int32 e = 0;
  int32 cell = 0;
  for (int32 r = 0; r < shape->rows; ++r) {
    const int32 y0 = yE + r * hE;
    for (int32 c = 0; c < shape->cols; ++c, ++cell) {
      const int32 x0 = xE + c * wE;
      e = wrapAdd(e, wrapMul(shape->weights[cell],
                             box(iiA, intWidthA, x0, y0, x0 + wE, y0 + hE, k)));
    }
  }
  return wrapMul(e, argWeightE);
}

int32 vcf_RectData::activity(int32 valueA) const {
  const int32 u = wrapAdd(valueA, argOffsetE);
  const int32 bin = u < 0 ? 0 : (u > 0x0FFFFFFF ? 15 : (u >> 24));
  return vcf_staged::shiftedActivity(actArrE[bin], actShiftE);
}

bool vcf_RectData::inside(int32 patchWidthA, int32 patchHeightA) const {
  const Shape& shape = validShape(
      typeE,
      "bool vcf_RectData::inside( int32 patchWidthA, int32 patchHeightA ) "
      "const");
  return xE + shape.cols * wE <= patchWidthA &&
         yE + shape.rows * hE <= patchHeightA;
}

void vcf_RectData::checkIntegrity(int32 patchWidthA,
                                  int32 patchHeightA) const {
  if (!inside(patchWidthA, patchHeightA)) {
    throw ert_Error(
        "void vcf_RectData::checkIntegrity( int32 patchWidthA, int32 "
        "patchHeightA ) const:\nIntegrity test failed");
  }
}

bool vcf_RectData::create(int32 patchWidthA, int32 patchHeightA, int32 xA,
                          int32 yA, int32 wA, int32 hA, uint32 typeA) {
  if (typeA > 75) return false;
  xE = static_cast<uint8>(xA);
  yE = static_cast<uint8>(yA);
  wE = static_cast<uint8>(wA);
  hE = static_cast<uint8>(hA);
  typeE = static_cast<uint8>(typeA);
  setWgtOffs(1, 0);
  std::fill(actArrE, actArrE + 16, int8(0));
  return inside(patchWidthA, patchHeightA);
}

void vcf_RectData::setWgtOffs(float wgtA, float offsA) {
  const Shape& shape = validShape(
      typeE, "void vcf_RectData::setWgtOffs( float wgtA, float offsA )");
  // An empty cell has no mean: weight 0 instead of a division by zero.
  const uint32 cells = static_cast<uint32>(shape.n) * wE * hE;
  const uint32 q = cells == 0 ? 0 : 16384u / cells;
  const int32 wgt = vcf_staged::roundSat(static_cast<float>(q) * wgtA);
  argWeightE = static_cast<uint16>(std::min(wgt, 65535));
  argOffsetE = vcf_staged::roundSat(static_cast<double>(offsA) * 16777216.0);
}

void vcf_RectData::actArr(const ebs_FloatArr& actArrA) {
  vcf_staged::scaleActArr(
      actArrA, actArrE, &actShiftE,
      "void vcf_RectData::actArr( const ebs_FloatArr& actArrA )");
}

void vcf_RectData::invert() {
  argOffsetE = static_cast<int32>(0x0FFFFFFFu - static_cast<uint32>(argOffsetE));
  std::reverse(actArrE, actArrE + 16);
}

void vcf_RectData::rotateRight(int32 patchHeightA) {
  turn(*this, 0, patchHeightA,
       "void vcf_RectData::rotateRight( int32 patchHeightA )");
}
void vcf_RectData::rotateLeft(int32 patchWidthA) {
  turn(*this, 1, patchWidthA,
       "void vcf_RectData::rotateLeft( int32 patchWidthA )");
}
void vcf_RectData::mirrorX(int32 patchWidthA) {
  turn(*this, 2, patchWidthA,
       "void vcf_RectData::mirrorX( int32 patchWidthA )");
}
void vcf_RectData::mirrorY(int32 patchHeightA) {
  turn(*this, 3, patchHeightA,
       "void vcf_RectData::mirrorY( int32 patchHeightA )");
}

esm_OutStream& vcf_RectData::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write("x = ").write(xE).write(" y = ").write(yE).write(" w = ");
    outA.write(wE).write(" h = ").write(hE).write(" shape = ");
    outA.write(static_cast<int32>(typeE >> 2)).write(" color = ");
    outA.write(static_cast<int32>(typeE & 3));
    esm_endl(outA);
    outA.write("arg offset = ").write(argOffsetE).write(" arg weight = ");
    outA.write(argWeightE);
    esm_endl(outA);
  } else {
    outA.write(xE).write(yE).write(wE).write(hE).write(typeE);
    outA.write(argOffsetE).write(argWeightE);
  }
  vcf_staged::writeList(outA, "act arr = (", actArrE, 16);
  esm_writeAligned(outA, "act shift = ", actShiftE);
  return outA;
}

esm_InStream& vcf_RectData::read(esm_InStream& inA) {
  if (inA.text()) {
    int32 shape = 0;
    int32 color = 0;
    esm_readField(inA, "x", xE);
    esm_readField(inA, "y", yE);
    esm_readField(inA, "w", wE);
    esm_readField(inA, "h", hE);
    esm_readField(inA, "shape", shape);
    esm_readField(inA, "color", color);
    typeE = static_cast<uint8>(static_cast<uint32>(shape) * 4 +
                               static_cast<uint32>(color));
    esm_readField(inA, "arg offset", argOffsetE);
    esm_readField(inA, "arg weight", argWeightE);
  } else {
    inA.read(xE).read(yE).read(wE).read(hE).read(typeE);
    inA.read(argOffsetE).read(argWeightE);
  }
  vcf_staged::readList(inA, "act arr = (", actArrE, 16);
  esm_readField(inA, "act shift", actShiftE);
  return inA;
}

void vcf_RectFeature::transformAtom(vcf_RectData& atomA, Turn turnA) const {
  switch (turnA) {
    case kRotateRight: atomA.rotateRight(patchHeightE); break;
    case kRotateLeft: atomA.rotateLeft(patchWidthE); break;
    case kMirrorX: atomA.mirrorX(patchWidthE); break;
    case kMirrorY: atomA.mirrorY(patchHeightE); break;
  }
}

float vcf_RectFeature::variance(const vcf_Patch& patchA) const {
  const uint32 iw = static_cast<uint32>(patchA.intWidthE);
  const int32 w = patchA.widthE;
  const int32 h = patchA.heightE;
  const float s = static_cast<float>(
      static_cast<uint32>(box(patchA.linE, iw, 0, 0, w, h, 0)));
  const float s2 = static_cast<float>(
      static_cast<uint32>(box(patchA.sqrE, iw, 0, 0, w, h, 0)));
  const float mean = s * invAreaE;
  return s2 * invAreaE - mean * mean;
}

namespace {

int32 normOf(float varA) {
  return vcf_staged::roundSat(static_cast<float>(16384.0 / std::sqrt(
                                                     static_cast<double>(varA))));
}

int32 normOfInvDev(float invDevA) {
  return vcf_staged::roundSat(invDevA * 16384.0f);
}

}  // namespace

int32 vcf_RectFeature::staged(const vcf_Patch& patchA, int32 normA,
                              vcf_Opinion* opinionA) const {
  float act = opinionA != nullptr ? opinionA->activityE : 0.0f;
  float conf = opinionA != nullptr ? opinionA->confidenceE : 0.0f;
  const uint32 iw = static_cast<uint32>(patchA.intWidthE);
  int32 next = 0;
  auto stage = [&](int32 stageA, float actA) {
    int32 sum = 0;
    const int32 end = next + stageSizeArrE.arrPtrE[stageA];
    for (; next < end; ++next) {
      const vcf_RectData& atom = atomArrE[next];
      sum = wrapAdd(sum, atom.activity(wrapMul(normA,
                                               atom.response(patchA.linE, iw))));
    }
    return actA + static_cast<float>(sum) * (1.0f / 65536.0f);
  };
  int32 passed = 0;
  const int32 status = runStages(&act, &conf, &passed, stage, nullptr);
  if (opinionA == nullptr) return status;
  return record(*opinionA, act, conf, passed, status);
}

int32 vcf_RectFeature::evaluate(const vcf_Patch& patchA,
                                vcf_Opinion& opinionA) const {
  const float var = variance(patchA);
  if (minVarianceE > var) {
    opinionA.statusE = -1;
    return -1;
  }
  return staged(patchA, normOf(var), &opinionA);
}

int32 vcf_RectFeature::evaluate(const vcf_Patch& patchA) const {
  const float var = variance(patchA);
  if (minVarianceE > var) return -1;
  return staged(patchA, normOf(var), nullptr);
}

int32 vcf_RectFeature::evaluate(const vcf_Patch& patchA, float invDevA) const {
  return staged(patchA, normOfInvDev(invDevA), nullptr);
}

int32 vcf_RectFeature::evaluate(const vcf_Patch& patchA, float invDevA,
                                vcf_Opinion& opinionA) const {
  return staged(patchA, normOfInvDev(invDevA), &opinionA);
}

float vcf_RectFeature::activity(const vcf_Patch& patchA) const {
  const int32 norm = normOf(std::max(variance(patchA), minVarianceE));
  const uint32 iw = static_cast<uint32>(patchA.intWidthE);
  const int32 m = activityStages();
  float total = 0;
  int32 next = 0;
  for (int32 i = 0; i < m; ++i) {
    int32 sum = 0;
    const int32 end = next + stageSizeArrE.arrPtrE[i];
    for (; next < end; ++next) {
      const vcf_RectData& atom = atomArrE[next];
      sum = wrapAdd(sum,
                    atom.activity(wrapMul(norm, atom.response(patchA.linE, iw))));
    }
    total += static_cast<float>(sum) * (1.0f / 65536.0f);
  }
  return total;
}

esm_OutStream& vcf_RectFeature::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "patch width =    ", patchWidthE);
  esm_writeAligned(outA, "patch height =   ", patchHeightE);
  esm_writeAligned(outA, "inv area =       ", invAreaE);
  esm_writeAligned(outA, "min variance =   ", minVarianceE);
  writeStaged(outA,
              {"stage size arr = ", nullptr, "rej thr arr =    ", "fpr arr = ",
               "specs =   ", "active stages = "},
              nullptr);
  return outA;
}

esm_InStream& vcf_RectFeature::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vcf_RectFeature read;
  esm_readField(inA, "patch width", read.patchWidthE);
  esm_readField(inA, "patch height", read.patchHeightE);
  esm_readField(inA, "inv area", read.invAreaE);
  esm_readField(inA, "min variance", read.minVarianceE);
  readStaged(inA, read, nullptr);
  *this = read;
  checkIntegrity();
  return inA;
}
