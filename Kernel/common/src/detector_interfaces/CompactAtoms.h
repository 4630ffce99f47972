#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_COMPACTATOMS_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_COMPACTATOMS_H_

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/PatchFunctions.h"
#include "Kernel/common/src/detector_interfaces/StagedCascade.h"

// The quad and wave atoms of the detector libraries' staged cascades, whose
// responses are normalised by the contrast under the atom and binned by 15
// thresholds. A library instantiates them with its own atom class (Self)
// and the signatures of its refusals (TraitsA). Self gives how a corner of
// the atom's grid is read from an integral table:
//   uint32 at(const uint32* tableA, uint32 strideA, int64 colA, int64 rowA)
// and, for its stored form, writeExtra / readExtra (fields of its own,
// written after the first line of the text form and after the leading bytes
// of the binary form; see each template).

namespace vde_staged {

// sin(2 pi k / 256); the cosine of phase p is entry (p + 64) mod 256.
extern const std::array<float, 256> vde_sin256TblG;
// exp(-(3 (k - 128) / 128)^2): the Gaussian window, 1 at entry 128.
extern const std::array<float, 257> vde_gauss257TblG;

// A 15-threshold, 16-bin quantiser of a float response.
struct BinTable {
  float argWeightE = 0;
  float argOffsetE = 0;
  uint8 actShiftE = 0;
  uint8 thrArrE[15] = {};
  int8 actArrE[16] = {};
  // round((offset + response) weight) against the thresholds in a four-step
  // search: for non-decreasing thresholds the count of those <= the value.
  int32 index(float responseA) const;
  float activity(float responseA) const;
  // Thresholds spread over [minA, maxA] mapped to 0..256; the activities
  // become 0, 1, ..., 15. The list must hold 15 values; signatureA names
  // the caller in the error.
  void thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA,
              const char* signatureA);
  // The same over the list's own first and last threshold.
  void thrArr(const ebs_FloatArr& thrArrA, const char* signatureA);
  void actArr(const ebs_FloatArr& actArrA, const char* signatureA) {
    scaleActArr(actArrA, actArrE, &actShiftE, signatureA);
  }
  // The stored tables: "thr arr = (..)", "act arr = (..)", "act shift =".
  void writeTables(esm_OutStream& outA) const;
  void readTables(esm_InStream& inA);
};

// The four-corner sum of a rectangle of the table, wrapping.
template <class AtA>
uint32 boxSum(AtA atA, int64 x0A, int64 y0A, int64 x1A, int64 y1A) {
  return atA(x0A, y0A) - atA(x1A, y0A) - atA(x0A, y1A) + atA(x1A, y1A);
}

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

// The Gaussian window start and step of a wave atom: "create" checks.
void waveWindow(int32 colsA, float kA, float sigmaA, uint8* startA,
                uint8* stepA, const char* signatureA);
// The wave vector of a wave atom (kx, ky refused outside int8).
void waveVector(float kA, float angleA, int8* kxA, int8* kyA,
                const char* signatureA);

}  // namespace vde_staged

// A quad atom: a +1/-1 sign pattern (bit 4 r + c of sig for the cell in row
// r and column c) on a 4 x 4 grid of w x h cells at (x, y).
template <class Self, class TraitsA>
struct vde_QuadAtomT {
  uint8 xE = 0;
  uint8 yE = 0;
  uint8 wE = 0;
  uint8 hE = 0;
  uint16 sigE = 0;
  // Weights of the 5 x 5 grid corners, rebuilt from sig (never stored).
  int8 coeffE[25] = {};
  vde_staged::BinTable binE;

  // +1 or -1 inside the grid, 0 outside.
  int32 sign(int32 rowA, int32 colA) const {
    if (rowA < 0 || rowA > 3 || colA < 0 || colA > 3) return 0;
    return (sigE >> (rowA * 4 + colA)) & 1 ? 1 : -1;
  }
  static void setSig(uint16* sigPtrA, int32 rowA, int32 colA, bool valA) {
    if (rowA < 0 || rowA > 3 || colA < 0 || colA > 3) {
      throw ert_Error("%s:\nrow or column out of range", TraitsA::kSetSig);
    }
    const uint16 bit = static_cast<uint16>(1u << (rowA * 4 + colA));
    *sigPtrA = static_cast<uint16>(valA ? (*sigPtrA | bit) : (*sigPtrA & ~bit));
  }
  static bool getSig(const uint16* sigPtrA, int32 rowA, int32 colA) {
    if (rowA < 0 || rowA > 3 || colA < 0 || colA > 3) {
      throw ert_Error("%s:\nrow or column out of range", TraitsA::kGetSig);
    }
    return (*sigPtrA >> (rowA * 4 + colA)) & 1;
  }
  void createCoeffArr() {
    for (int32 i = 0; i < 25; ++i) {
      const int32 r = i / 5;
      const int32 c = i % 5;
      coeffE[i] = static_cast<int8>(sign(r, c) - sign(r, c - 1) -
                                    sign(r - 1, c) + sign(r - 1, c - 1));
    }
  }
  // The signed cell sum over 16 w h times the deviation of the atom's
  // pixels; 0 at or below the variance floor.
  float response(const uint32* sumA, const uint32* sqSumA, uint32 strideA,
                 float minVarianceA) const {
    const Self& self = static_cast<const Self&>(*this);
    const auto sum = [&](int64 cA, int64 rA) { return self.at(sumA, strideA, cA, rA); };
    const auto sq = [&](int64 cA, int64 rA) { return self.at(sqSumA, strideA, cA, rA); };
    const int64 x1 = xE + 4 * wE;
    const int64 y1 = yE + 4 * hE;
    const float s = static_cast<float>(vde_staged::boxSum(sum, xE, yE, x1, y1));
    const float s2 = static_cast<float>(vde_staged::boxSum(sq, xE, yE, x1, y1));
    const float area = static_cast<float>(16 * wE * hE);
    const float v = s2 * area - s * s;
    if (area * area * minVarianceA >= v) return 0;
    uint32 t = 0;
    for (int32 i = 0; i < 25; ++i) {
      t += static_cast<uint32>(static_cast<int32>(coeffE[i])) *
           sum(xE + (i % 5) * wE, yE + (i / 5) * hE);
    }
    return static_cast<float>(static_cast<int32>(t)) / std::sqrt(v);
  }
  int32 index(float responseA) const { return binE.index(responseA); }
  float activity(float responseA) const { return binE.activity(responseA); }
  bool fits(int32 patchWidthA, int32 patchHeightA) const {
    return xE + 4 * wE <= patchWidthA && yE + 4 * hE <= patchHeightA;
  }
  // Sets the grid and the signature; zero tables (arg weight, arg offset and
  // act shift kept).
  void place(int32 xA, int32 yA, int32 wA, int32 hA, uint16 sigA) {
    xE = static_cast<uint8>(xA);
    yE = static_cast<uint8>(yA);
    wE = static_cast<uint8>(wA);
    hE = static_cast<uint8>(hA);
    sigE = sigA;
    std::fill(binE.thrArrE, binE.thrArrE + 15, uint8(0));
    std::fill(binE.actArrE, binE.actArrE + 16, int8(0));
    createCoeffArr();
  }
  void thrArr(const ebs_FloatArr& thrArrA) { binE.thrArr(thrArrA, TraitsA::kThrArr); }
  void thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA) {
    binE.thrArr(minA, maxA, thrArrA, TraitsA::kThrArrRange);
  }
  void actArr(const ebs_FloatArr& actArrA) { binE.actArr(actArrA, TraitsA::kActArr); }
  void rotateRight(int32 sizeA) {
    vde_patchRotateRight(&xE, &yE, static_cast<uint8>(4 * hE), sizeA);
    std::swap(wE, hE);
    moveCells([](int32 r, int32 c, int32* nr, int32* nc) {
      *nr = c;
      *nc = 3 - r;
    });
  }
  void rotateLeft(int32 sizeA) {
    vde_patchRotateLeft(&xE, &yE, static_cast<uint8>(4 * wE), sizeA);
    std::swap(wE, hE);
    moveCells([](int32 r, int32 c, int32* nr, int32* nc) {
      *nr = 3 - c;
      *nc = r;
    });
  }
  void mirrorX(int32 sizeA) {
    vde_patchMirror(&xE, static_cast<uint8>(4 * wE), sizeA);
    moveCells([](int32 r, int32 c, int32* nr, int32* nc) {
      *nr = r;
      *nc = 3 - c;
    });
  }
  void mirrorY(int32 sizeA) {
    vde_patchMirror(&yE, static_cast<uint8>(4 * hE), sizeA);
    moveCells([](int32 r, int32 c, int32* nr, int32* nc) {
      *nr = 3 - r;
      *nc = c;
    });
  }

  // Text: "x = .. y = .. w = .. h = .. sig = ..", Self's extra lines,
  // "arg weight = .. arg offset = ..", the tables; binary x, y, w, h, sig,
  // Self's extra bytes, the two floats, the tables.
  esm_OutStream& write(esm_OutStream& outA) const {
    const Self& self = static_cast<const Self&>(*this);
    if (outA.text()) {
      outA.write("x = ").write(xE).write(" y = ").write(yE).write(" w = ");
      outA.write(wE).write(" h = ").write(hE).write(" sig = ").write(sigE);
      esm_endl(outA);
      self.writeExtra(outA);
      outA.write("arg weight = ").write(binE.argWeightE);
      outA.write(" arg offset = ").write(binE.argOffsetE);
      esm_endl(outA);
    } else {
      outA.write(xE).write(yE).write(wE).write(hE).write(sigE);
      self.writeExtra(outA);
      outA.write(binE.argWeightE).write(binE.argOffsetE);
    }
    binE.writeTables(outA);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) {
    Self read = static_cast<const Self&>(*this);
    esm_readField(inA, "x", read.xE);
    esm_readField(inA, "y", read.yE);
    esm_readField(inA, "w", read.wE);
    esm_readField(inA, "h", read.hE);
    esm_readField(inA, "sig", read.sigE);
    read.readExtra(inA);
    esm_readField(inA, "arg weight", read.binE.argWeightE);
    esm_readField(inA, "arg offset", read.binE.argOffsetE);
    read.binE.readTables(inA);
    read.createCoeffArr();
    static_cast<Self&>(*this) = read;
    return inA;
  }

 private:
  template <class PlaceF>
  void moveCells(PlaceF placeA) {
    sigE = vde_staged::movedSig(sigE, placeA);
    createCoeffArr();
  }
};

// A wave atom: a plane wave (phase steps kx, ky per cell in 1/256 turn)
// under an optional separable Gaussian window (gauss step 0: none) over a
// cols x cols grid of w x h cells at (x, y); its squared correlation with
// the cell sums less their mean, over the variance under the atom.
template <class Self, class TraitsA>
struct vde_WaveAtomT {
  uint8 xE = 0;
  uint8 yE = 0;
  uint8 wE = 0;
  uint8 hE = 0;
  int8 kxE = 0;
  int8 kyE = 0;
  uint8 gaussStartE = 0;
  uint8 gaussStepE = 0;
  vde_staged::BinTable binE;

  float response(const uint32* sumA, const uint32* sqSumA, uint32 strideA,
                 int32 colsA, float minVarianceA, float invCellsA) const {
    using vde_staged::vde_gauss257TblG;
    using vde_staged::vde_sin256TblG;
    const Self& self = static_cast<const Self&>(*this);
    const auto sum = [&](int64 cA, int64 rA) { return self.at(sumA, strideA, cA, rA); };
    const auto sq = [&](int64 cA, int64 rA) { return self.at(sqSumA, strideA, cA, rA); };
    const int32 n = colsA;
    const int64 x1 = xE + int64(n) * wE;
    const int64 y1 = yE + int64(n) * hE;
    const float s = static_cast<float>(vde_staged::boxSum(sum, xE, yE, x1, y1));
    const float s2 = static_cast<float>(vde_staged::boxSum(sq, xE, yE, x1, y1));
    const float area = static_cast<float>(int64(n) * hE * n * wE);
    const float v = s2 * area - s * s;
    if (area * area * minVarianceA >= v) return 0;
    const float mean = s * invCellsA;
    const int32 px = ((n % 2 == 0) ? (kxE >> 1) : 0) - (n >> 1) * kxE;
    const int32 py = ((n % 2 == 0) ? (kyE >> 1) : 0) - (n >> 1) * kyE;
    float re = 0;
    float im = 0;
    for (int32 i = 0; i < n; ++i) {
      float rowRe = 0;
      float rowIm = 0;
      const int64 cy = yE + int64(i) * hE;
      for (int32 j = 0; j < n; ++j) {
        const int64 cx = xE + int64(j) * wE;
        const int32 c = static_cast<int32>(
            vde_staged::boxSum(sum, cx, cy, cx + wE, cy + hE));
        float d = static_cast<float>(c) - mean;
        if (gaussStepE != 0) d *= vde_gauss257TblG[gaussStartE + j * gaussStepE];
        const uint32 p = static_cast<uint32>(px + py + j * kxE + i * kyE) & 255u;
        rowRe += d * vde_sin256TblG[(p + 64) & 255u];
        rowIm += d * vde_sin256TblG[p];
      }
      if (gaussStepE != 0) {
        const float g = vde_gauss257TblG[gaussStartE + i * gaussStepE];
        rowRe *= g;
        rowIm *= g;
      }
      re += rowRe;
      im += rowIm;
    }
    return (re * re + im * im) / v;
  }
  int32 index(float responseA) const { return binE.index(responseA); }
  float activity(float responseA) const { return binE.activity(responseA); }
  // Inside the patch, a grid of at least one cell when the atom is used,
  // and every window index inside its table.
  bool fits(int32 patchWidthA, int32 patchHeightA, int32 colsA) const {
    if (colsA < 0) return false;
    if (gaussStepE != 0 && colsA > 0 &&
        gaussStartE + int64(colsA - 1) * gaussStepE > 256) {
      return false;
    }
    return xE + int64(colsA) * wE <= patchWidthA &&
           yE + int64(colsA) * hE <= patchHeightA;
  }
  // The atom of a wave number (radians per cell), direction and window
  // width: position first, then the checked wave vector and window; zero
  // tables with arg weight 1. Whether it fits the patch.
  bool createWave(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
                  int32 wA, int32 hA, int32 colsA, float kA, float angleA,
                  float sigmaA) {
    xE = static_cast<uint8>(xA);
    yE = static_cast<uint8>(yA);
    wE = static_cast<uint8>(wA);
    hE = static_cast<uint8>(hA);
    int8 kx = 0;
    int8 ky = 0;
    vde_staged::waveVector(kA, angleA, &kx, &ky, TraitsA::kCreate);
    uint8 start = 0;
    uint8 step = 0;
    vde_staged::waveWindow(colsA, kA, sigmaA, &start, &step, TraitsA::kCreate);
    kxE = kx;
    kyE = ky;
    gaussStartE = start;
    gaussStepE = step;
    binE = vde_staged::BinTable();
    binE.argWeightE = 1;
    return xE + int64(colsA) * wE <= patchWidthA &&
           yE + int64(colsA) * hE <= patchHeightA;
  }
  void thrArr(const ebs_FloatArr& thrArrA) { binE.thrArr(thrArrA, TraitsA::kThrArr); }
  void thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA) {
    binE.thrArr(minA, maxA, thrArrA, TraitsA::kThrArrRange);
  }
  void actArr(const ebs_FloatArr& actArrA) { binE.actArr(actArrA, TraitsA::kActArr); }
  void rotateRight(int32 sizeA, int32 colsA) {
    vde_patchRotateRight(&xE, &yE, static_cast<uint8>(colsA * hE), sizeA);
    std::swap(wE, hE);
    const int8 kx = kxE;
    kxE = negated(kyE);
    kyE = kx;
  }
  void rotateLeft(int32 sizeA, int32 colsA) {
    vde_patchRotateLeft(&xE, &yE, static_cast<uint8>(colsA * wE), sizeA);
    std::swap(wE, hE);
    const int8 kx = kxE;
    kxE = kyE;
    kyE = negated(kx);
  }
  void mirrorX(int32 sizeA, int32 colsA) {
    vde_patchMirror(&xE, static_cast<uint8>(colsA * wE), sizeA);
    kxE = negated(kxE);
  }
  void mirrorY(int32 sizeA, int32 colsA) {
    vde_patchMirror(&yE, static_cast<uint8>(colsA * hE), sizeA);
    kyE = negated(kyE);
  }

  // Text: "x = .. y = .. w = .. h = .. kx = .. ky = ..", "gauss start = ..
  // gauss step = .. arg weight = .. arg offset = ..", the tables, then
  // Self's extra fields; binary in the same order.
  esm_OutStream& write(esm_OutStream& outA) const {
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
    binE.writeTables(outA);
    static_cast<const Self&>(*this).writeExtra(outA);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) {
    Self read = static_cast<const Self&>(*this);
    esm_readField(inA, "x", read.xE);
    esm_readField(inA, "y", read.yE);
    esm_readField(inA, "w", read.wE);
    esm_readField(inA, "h", read.hE);
    esm_readField(inA, "kx", read.kxE);
    esm_readField(inA, "ky", read.kyE);
    esm_readField(inA, "gauss start", read.gaussStartE);
    esm_readField(inA, "gauss step", read.gaussStepE);
    esm_readField(inA, "arg weight", read.binE.argWeightE);
    esm_readField(inA, "arg offset", read.binE.argOffsetE);
    read.binE.readTables(inA);
    read.readExtra(inA);
    static_cast<Self&>(*this) = read;
    return inA;
  }

 private:
  static int8 negated(int8 kA) { return static_cast<int8>(static_cast<uint8>(-kA)); }
};

#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_COMPACTATOMS_H_
