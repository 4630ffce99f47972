#ifndef KERNEL_COMMON_SRC_DETECTOR_INTERFACES_STAGEDCASCADE_H_
#define KERNEL_COMMON_SRC_DETECTOR_INTERFACES_STAGEDCASCADE_H_

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/PatchFunctions.h"

// What the boosted patch cascades of the detector libraries share: the
// integer helpers of their atoms, the rectangle atom, and the staged frame
// (stage sizes, thresholds, specs, active stages, turning and mirroring,
// the stored form from the stage sizes on). A library instantiates them
// with its own classes through a kinds record:
//   Feature, Specs, Patch, Opinion: the library's cascade interface and
//     the types it passes;
//   kVirtual: "virtual " or "" before the signatures of roll and mirror in
//     their refusals;
//   kActiveStagesOnRead: whether reading refuses more active stages than
//     stages itself (else the kind's integrity check does).

namespace vde_staged {


// The corner arithmetic of the integral tables wraps; every value goes
// through uint32 and back so that no signed overflow can happen.
inline int32 wrapAdd(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) + static_cast<uint32>(bA));
}
inline int32 wrapMul(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) * static_cast<uint32>(bA));
}
// A float rounded to the nearest int32, saturating (NaN gives 0), so that a
// degenerate normaliser cannot make the conversion undefined.
int32 roundSat(double valueA);
// An activity table entry shifted into 16.16 fixed point; 0 for a shift of
// 32 or more.
inline int32 shiftedActivity(int8 entryA, uint8 shiftA) {
  if (shiftA > 31) return 0;
  return static_cast<int32>(static_cast<uint32>(static_cast<int32>(entryA))
                            << shiftA);
}
// The 16 activities scaled into at most 7 bits and the shift that takes them
// back to 16.16 fixed point. signatureA names the caller for the size error.
void scaleActArr(const ebs_FloatArr& actArrA, int8* actArrOutA,
                 uint8* actShiftA, const char* signatureA);

// A list of bytes written "( a,b,... )" in text streams.
template <class T>
void writeList(esm_OutStream& outA, const char* labelA, const T* valuesA,
               int32 nA) {
  if (outA.text()) outA.write(labelA);
  for (int32 i = 0; i < nA; ++i) {
    if (outA.text() && i > 0) outA.write(",");
    outA.write(valuesA[i]);
  }
  if (outA.text()) {
    outA.write(")");
    esm_endl(outA);
  }
}
template <class T>
void readList(esm_InStream& inA, const char* labelA, T* valuesA, int32 nA) {
  if (inA.text()) inA.check(labelA);
  for (int32 i = 0; i < nA; ++i) {
    if (inA.text() && i > 0) inA.check(",");
    inA.read(valuesA[i]);
  }
  if (inA.text()) inA.check(")");
}

// The labels of a kind's stored form whose padding differs between kinds.
struct Labels {
  const char* stageSizes;
  const char* accThr;  // nullptr: the kind has no acceptance thresholds
  const char* rejThr;
  const char* fpr;
  const char* specs;
  const char* activeStages;
};


// The 19 cell patterns of a rectangle atom: cols x rows cells, n cells,
// their weights row by row.
struct RectShape {
  int32 cols;
  int32 rows;
  int32 n;
  int32 weights[9];
};
// Pattern iA (null beyond 18).
const RectShape* rectShape(int32 iA);
// The turns of an atom, in the order of the turn tables.
enum RectTurn { kTurnRight = 0, kTurnLeft = 1, kTurnMirrorX = 2, kTurnMirrorY = 3 };
// The pattern a turned or mirrored pattern becomes, and whether the atom
// then inverts (the new pattern is the negative of the listed one).
void rectTurned(int32 patternA, RectTurn turnA, int32* newPatternA,
                bool* invertA);

}  // namespace vde_staged

// A rectangle atom: a pattern of equal w x h cells at (x, y) of an integral
// table, its response scaled by arg weight (exact 32-bit integers, wrapping)
// and looked up in 16 bins of 8-bit activities with a shared exponent.
// TraitsA gives the pattern of a type (pattern(type), -1 for none), the
// table entry offset of a cell corner (offset(type, column, row)), the
// largest valid type (kMaxType) and the signatures of the refusals.
template <class TraitsA>
struct vde_RectAtomT {
  uint8 xE = 0;
  uint8 yE = 0;
  uint8 wE = 0;
  uint8 hE = 0;
  uint8 typeE = 0;
  uint8 actShiftE = 0;
  uint16 argWeightE = 0;
  int8 actArrE[16] = {};
  int32 argOffsetE = 0;

  const vde_staged::RectShape* shape() const {
    return vde_staged::rectShape(TraitsA::pattern(typeE));
  }
  // The weighted cell sums times arg weight; 0 for an invalid type.
  int32 response(const uint32* sumA, uint32 intWidthA) const {
    const vde_staged::RectShape* s = shape();
    if (s == nullptr) return 0;
    auto corner = [&](int32 cA, int32 rA) {
      return sumA[static_cast<int64>(yE + rA * hE) * intWidthA +
                  TraitsA::offset(typeE, xE + cA * wE)];
    };
    int32 e = 0;
    int32 cell = 0;
    for (int32 r = 0; r < s->rows; ++r) {
      for (int32 c = 0; c < s->cols; ++c, ++cell) {
        const uint32 box = corner(c, r) + corner(c + 1, r + 1) -
                           corner(c + 1, r) - corner(c, r + 1);
        e = vde_staged::wrapAdd(
            e, vde_staged::wrapMul(s->weights[cell], static_cast<int32>(box)));
      }
    }
    return vde_staged::wrapMul(e, argWeightE);
  }
  // The 16.16 activity of a normalised response.
  int32 activity(int32 valueA) const {
    const int32 u = vde_staged::wrapAdd(valueA, argOffsetE);
    const int32 bin = u < 0x01000000 ? 0 : (u > 0x0FFFFFFF ? 15 : (u >> 24));
    return vde_staged::shiftedActivity(actArrE[bin], actShiftE);
  }
  bool inside(int32 patchWidthA, int32 patchHeightA) const {
    const vde_staged::RectShape* s = shape();
    if (s == nullptr) throw ert_Error("%s:\ninvalid type", TraitsA::kInside);
    return xE + s->cols * wE <= patchWidthA &&
           yE + s->rows * hE <= patchHeightA;
  }
  void checkIntegrity(int32 patchWidthA, int32 patchHeightA) const {
    if (!inside(patchWidthA, patchHeightA)) {
      throw ert_Error("%s:\nIntegrity test failed", TraitsA::kCheckIntegrity);
    }
  }
  // False (nothing changed) for a type beyond the patterns; else the atom
  // with weight 1, offset 0 and zero activities, and whether it fits.
  bool create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
              int32 wA, int32 hA, uint32 typeA) {
    if (typeA > TraitsA::kMaxType) return false;
    xE = static_cast<uint8>(xA);
    yE = static_cast<uint8>(yA);
    wE = static_cast<uint8>(wA);
    hE = static_cast<uint8>(hA);
    typeE = static_cast<uint8>(typeA);
    setWgtOffs(1, 0);
    std::fill(actArrE, actArrE + 16, int8(0));
    return inside(patchWidthA, patchHeightA);
  }
  // arg weight = round(wgtA 16384 / (w h n)) (at most 65535), arg offset =
  // round(offsA 2^24). An empty cell has no mean: refused when the traits
  // say kRefuseEmptyCell, else weight 0; never a division by zero.
  void setWgtOffs(float wgtA, float offsA) {
    const vde_staged::RectShape* s = shape();
    if (s == nullptr) throw ert_Error("%s:\ninvalid type", TraitsA::kSetWgtOffs);
    const uint32 cells = static_cast<uint32>(s->n) * wE * hE;
    if (cells == 0 && TraitsA::kRefuseEmptyCell) {
      throw ert_Error("%s:\ncell of %i x %i pixels", TraitsA::kSetWgtOffs,
                      static_cast<int32>(wE), static_cast<int32>(hE));
    }
    const uint32 q = cells == 0 ? 0 : 16384u / cells;
    const int32 wgt = vde_staged::roundSat(static_cast<float>(q) * wgtA);
    argWeightE = static_cast<uint16>(std::min(wgt, 65535));
    argOffsetE = vde_staged::roundSat(static_cast<float>(offsA * 16777216.0f));
  }
  void actArr(const ebs_FloatArr& actArrA) {
    vde_staged::scaleActArr(actArrA, actArrE, &actShiftE, TraitsA::kActArr);
  }
  // The same activities for the negated response.
  void invert() {
    argOffsetE =
        static_cast<int32>(0x0FFFFFFFu - static_cast<uint32>(argOffsetE));
    std::reverse(actArrE, actArrE + 16);
  }
  void rotateRight(int32 patchHeightA) {
    turn(vde_staged::kTurnRight, patchHeightA, TraitsA::kRotateRight);
  }
  void rotateLeft(int32 patchWidthA) {
    turn(vde_staged::kTurnLeft, patchWidthA, TraitsA::kRotateLeft);
  }
  void mirrorX(int32 patchWidthA) {
    turn(vde_staged::kTurnMirrorX, patchWidthA, TraitsA::kMirrorX);
  }
  void mirrorY(int32 patchHeightA) {
    turn(vde_staged::kTurnMirrorY, patchHeightA, TraitsA::kMirrorY);
  }

  // The stored form, without header: text "x = .. y = .. w = .. h = .."
  // and the kind's type fields (writeTypeA(out) after a blank, readTypeA(in)
  // returning the type), a line break, "arg offset = .. arg weight = ..",
  // "act arr = (..)", "act shift = .."; binary x, y, w, h, type (uint8),
  // arg offset (int32), arg weight (uint16), the 16 activities, act shift.
  // Reading changes the atom only once all of it is read.
  template <class WriteTypeF>
  esm_OutStream& writeAtom(esm_OutStream& outA, WriteTypeF writeTypeA) const {
    if (outA.text()) {
      outA.write("x = ").write(xE).write(" y = ").write(yE).write(" w = ");
      outA.write(wE).write(" h = ").write(hE).write(" ");
      writeTypeA(outA);
      esm_endl(outA);
      outA.write("arg offset = ").write(argOffsetE).write(" arg weight = ");
      outA.write(argWeightE);
      esm_endl(outA);
    } else {
      outA.write(xE).write(yE).write(wE).write(hE).write(typeE);
      outA.write(argOffsetE).write(argWeightE);
    }
    vde_staged::writeList(outA, "act arr = (", actArrE, 16);
    esm_writeAligned(outA, "act shift = ", actShiftE);
    return outA;
  }
  template <class ReadTypeF>
  esm_InStream& readAtom(esm_InStream& inA, ReadTypeF readTypeA) {
    vde_RectAtomT read;
    if (inA.text()) {
      esm_readField(inA, "x", read.xE);
      esm_readField(inA, "y", read.yE);
      esm_readField(inA, "w", read.wE);
      esm_readField(inA, "h", read.hE);
      read.typeE = readTypeA(inA);
      esm_readField(inA, "arg offset", read.argOffsetE);
      esm_readField(inA, "arg weight", read.argWeightE);
    } else {
      inA.read(read.xE).read(read.yE).read(read.wE).read(read.hE);
      inA.read(read.typeE).read(read.argOffsetE).read(read.argWeightE);
    }
    vde_staged::readList(inA, "act arr = (", read.actArrE, 16);
    esm_readField(inA, "act shift", read.actShiftE);
    *this = read;
    return inA;
  }

 private:
  // The position first (extents as 8-bit values), then the pattern and the
  // inversion.
  void turn(vde_staged::RectTurn turnA, int32 sizeA, const char* signatureA) {
    const vde_staged::RectShape* s = shape();
    if (s == nullptr) {
      throw ert_Error("%s: unhandled type '%i'", signatureA,
                      static_cast<int32>(typeE));
    }
    const uint8 extW = static_cast<uint8>(s->cols * wE);
    const uint8 extH = static_cast<uint8>(s->rows * hE);
    switch (turnA) {
      case vde_staged::kTurnRight:
        vde_patchRotateRight(&xE, &yE, extH, sizeA);
        std::swap(wE, hE);
        break;
      case vde_staged::kTurnLeft:
        vde_patchRotateLeft(&xE, &yE, extW, sizeA);
        std::swap(wE, hE);
        break;
      case vde_staged::kTurnMirrorX:
        vde_patchMirror(&xE, extW, sizeA);
        break;
      default:
        vde_patchMirror(&yE, extH, sizeA);
        break;
    }
    int32 pattern = 0;
    bool invertIt = false;
    vde_staged::rectTurned(TraitsA::pattern(typeE), turnA, &pattern, &invertIt);
    typeE = TraitsA::withPattern(typeE, pattern);
    if (invertIt) invert();
  }
};

// The frame of a boosted cascade of atoms in stages: fields, stage
// bookkeeping, integrity, turning and mirroring, and the stored form from
// the stage sizes on. Self supplies
// - bool atomInside(const AtomA&) const (inside the patch, else false;
//   throws for an atom that cannot be evaluated at all),
// - void transformAtom(AtomA&, Turn) (the atom of the turned or mirrored
//   patch, patch size not yet swapped),
// and writes and reads its own leading fields.
template <class Self, uint32 IdA, class AtomA, class KindsA>
class vde_StagedCascade
    : public ebs_Stored<Self, IdA, typename KindsA::Feature> {
 public:
  typedef typename KindsA::Feature Feature;
  typedef typename KindsA::Specs Specs;
  typedef typename KindsA::Patch Patch;
  typedef typename KindsA::Opinion Opinion;
  typedef ebs_Stored<Self, IdA, Feature> Base;
  enum Turn { kRotateRight, kRotateLeft, kMirrorX, kMirrorY };

  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  float minVarianceE = 0;
  ebs_ShortArr stageSizeArrE;
  ebs_FloatArr rejThrArrE;
  ebs_FloatArr fprArrE;
  Specs specsE;
  int32 activeStagesE = 0;
  std::vector<AtomA> atomArrE;

  using Base::operator=;
  Feature& operator=(const Feature& featureA) override {
    ebs_Object& self = *this;
    self = featureA;
    return *this;
  }

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  int32 atoms() const override { return static_cast<int32>(atomArrE.size()); }
  int32 stages() const override { return stageSizeArrE.sizeE; }
  int32 activeStages() const override { return activeStagesE; }
  const Specs& specs() const override { return specsE; }
  void specs(const Specs& specsA) override { specsE = specsA; }
  void activeStages(int32 stagesA) override {
    activeStagesE = stagesA < stages() ? stagesA : stages();
  }
  void resetActiveStages() override { activeStagesE = stages(); }

  void checkIntegrity() const override {
    for (const AtomA& atom : atomArrE) {
      if (!self().atomInside(atom)) {
        throw ert_Error("%s:\nIntegrity test failed",
                        integritySignature());
      }
    }
  }

  void roll(float angleA) override {
    if (angleA == 0) return;
    if (angleA == 90 || angleA == -90) {
      const bool right = angleA == 90;
      for (AtomA& atom : atomArrE) {
        self().transformAtom(atom, right ? kRotateRight : kRotateLeft);
      }
      std::swap(patchWidthE, patchHeightE);
      specsE.rotate(angleA);
    } else if (angleA == 180 || angleA == -180) {
      this->roll(90);
      this->roll(90);
    } else if (angleA == 270) {
      this->roll(-90);
    } else if (angleA == -270) {
      this->roll(90);
    } else {
      throw ert_Error(
          "%svoid %s::roll( float angleA ):\nangleA must be multiple of 90 "
          "within range -270, ..., 270",
          KindsA::kVirtual, this->pid().nameE);
    }
  }

  void mirror(float angleA) override {
    if (angleA != 0 && angleA != 90) {
      throw ert_Error(
          "%svoid %s::mirror( float angleA ):\nonly angle values 0, 90 are "
          "allowed",
          KindsA::kVirtual, this->pid().nameE);
    }
    for (AtomA& atom : atomArrE) {
      self().transformAtom(atom, angleA == 0 ? kMirrorX : kMirrorY);
    }
    if (angleA == 0) {
      specsE.mirrorX();
    } else {
      specsE.mirrorY();
    }
  }

  // The turn of an atom whose turns take the patch size first (and then,
  // for atoms on a grid, its columns): the frame's transformAtom for most
  // kinds.
  template <class... GridA>
  void turnAtom(AtomA& atomA, Turn turnA, GridA... gridA) const {
    switch (turnA) {
      case kRotateRight: atomA.rotateRight(patchHeightE, gridA...); break;
      case kRotateLeft: atomA.rotateLeft(patchWidthE, gridA...); break;
      case kMirrorX: atomA.mirrorX(patchWidthE, gridA...); break;
      case kMirrorY: atomA.mirrorY(patchHeightE, gridA...); break;
    }
  }

  // The float staged loop with acceptance: a cascade built in memory
  // without one acceptance threshold per stage does not accept early.
  int32 evaluateAccepting(const Patch& patchA, Opinion& opinionA,
                          const ebs_FloatArr& accThrA) const {
    const bool accepts = accThrA.sizeE >= stages();
    return evaluateFloat(patchA, opinionA, accepts ? &accThrA : nullptr);
  }
  // A stored cascade without acceptance thresholds never accepts early:
  // one largest float per rejection threshold.
  static void fillAcceptance(ebs_FloatArr& accThrA, const ebs_FloatArr& rejThrA) {
    if (accThrA.sizeE != 0) return;
    accThrA.size(rejThrA.sizeE, false);
    for (int32 i = 0; i < accThrA.sizeE; ++i) accThrA.arrPtrE[i] = 3.4028235e38f;
  }

  // Number of leading stages evaluated by activity(): all of them when the
  // stored count is out of range.
  int32 activityStages() const {
    return activeStagesE >= 0 && activeStagesE <= stages() ? activeStagesE
                                                           : stages();
  }
  // Index of the first atom of each stage and one past the last.
  int32 stageStart(int32 stageA) const {
    int32 start = 0;
    for (int32 i = 0; i < stageA; ++i) start += stageSizeArrE.arrPtrE[i];
    return start;
  }

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  const Self& self() const { return static_cast<const Self&>(*this); }

  static const char* integritySignature() {
    static const std::string text =
        std::string("virtual void ") + ebs_classOf<IdA>().nameE +
        "::checkIntegrity() const";
    return text.c_str();
  }

  // From the stage sizes to the end; accThrA is written after the stage
  // sizes when the kind has acceptance thresholds.
  void writeStaged(esm_OutStream& outA, const vde_staged::Labels& labelsA,
                   const ebs_FloatArr* accThrA) const {
    esm_writeAligned(outA, labelsA.stageSizes, stageSizeArrE);
    if (accThrA != nullptr) esm_writeAligned(outA, labelsA.accThr, *accThrA);
    esm_writeAligned(outA, labelsA.rejThr, rejThrArrE);
    esm_writeAligned(outA, labelsA.fpr, fprArrE);
    esm_writeAligned(outA, labelsA.specs, specsE);
    esm_writeAligned(outA, labelsA.activeStages, activeStagesE);
    for (const AtomA& atom : atomArrE) {
      atom.write(outA);
      if (outA.text()) esm_endl(outA);
    }
  }

  // Reads into readA (a fresh copy) from the stage sizes on and refuses
  // data that evaluation could not run on: negative stage sizes, fewer
  // rejection (or, when given, acceptance) thresholds than stages, and
  // active stages above the stage count.
  static void readStaged(esm_InStream& inA, Self& readA,
                         ebs_FloatArr* accThrA) {
    const char* signature = readSignature();
    esm_readField(inA, "stage size arr", readA.stageSizeArrE);
    if (accThrA != nullptr) esm_readField(inA, "acc thr arr", *accThrA);
    esm_readField(inA, "rej thr arr", readA.rejThrArrE);
    esm_readField(inA, "fpr arr", readA.fprArrE);
    esm_readField(inA, "specs", readA.specsE);
    const ebs_ShortArr& sizes = readA.stageSizeArrE;
    int64 atoms = 0;
    for (int32 i = 0; i < sizes.sizeE; ++i) {
      if (sizes.arrPtrE[i] < 0) {
        throw ert_Error("%s:\nstage %i has a negative size (%i)", signature,
                        i, sizes.arrPtrE[i]);
      }
      atoms += sizes.arrPtrE[i];
    }
    sizes.sum();  // an empty stage list warns here
    if (readA.rejThrArrE.sizeE < sizes.sizeE) {
      throw ert_Error("%s:\n%i rejection thresholds for %i stages", signature,
                      readA.rejThrArrE.sizeE, sizes.sizeE);
    }
    if (accThrA != nullptr && accThrA->sizeE != 0 &&
        accThrA->sizeE < sizes.sizeE) {
      throw ert_Error("%s:\n%i acceptance thresholds for %i stages",
                      signature, accThrA->sizeE, sizes.sizeE);
    }
    esm_readField(inA, "active stages", readA.activeStagesE);
    // Kinds whose integrity check covers the active stages leave them to it.
    if (KindsA::kActiveStagesOnRead && readA.activeStagesE > sizes.sizeE) {
      throw ert_Error("%s:\nactive stages (%i) exceed the %i stages",
                      signature, readA.activeStagesE, sizes.sizeE);
    }
    // Atoms are appended one by one so that a huge stated count fails at
    // the end of the stream instead of allocating for it first.
    readA.atomArrE.clear();
    for (int64 i = 0; i < atoms; ++i) {
      AtomA atom;
      atom.read(inA);
      readA.atomArrE.push_back(atom);
    }
  }

  static const char* readSignature() {
    static const std::string text =
        std::string("virtual esm_InStream& ") + ebs_classOf<IdA>().nameE +
        "::read( esm_InStream& inA )";
    return text.c_str();
  }

  // The common staged loop. stageA(i, act) returns act after the atoms of
  // stage i; accThrA (may be null) accepts at once above its entry.
  template <class StageF>
  int32 runStages(float* actA, float* confA, int32* passedA, StageF stageA,
                  const ebs_FloatArr* accThrA) const {
    int32 i = 0;
    int32 status = 0;
    const int32 k = activeStagesE;
    while (i < k) {
      *actA = stageA(i, *actA);
      const float rej = rejThrArrE.arrPtrE[i];
      if (*actA < rej) {
        status = -1;
        break;
      }
      *confA += *actA - rej;
      if (accThrA != nullptr && *actA > accThrA->arrPtrE[i]) {
        status = 1;
        break;
      }
      ++i;
    }
    *passedA = i;
    return status;
  }

  // The staged loop of atoms whose float activities add up one by one
  // (Self::atomActivity(atom, patch)).
  int32 evaluateFloat(const Patch& patchA, Opinion& opinionA,
                      const ebs_FloatArr* accThrA) const {
    float act = opinionA.activityE;
    float conf = opinionA.confidenceE;
    int32 next = 0;
    auto stage = [&](int32 stageA, float actA) {
      const int32 end = next + stageSizeArrE.arrPtrE[stageA];
      for (; next < end; ++next) {
        actA += self().atomActivity(atomArrE[next], patchA);
      }
      return actA;
    };
    int32 passed = 0;
    const int32 status = runStages(&act, &conf, &passed, stage, accThrA);
    return record(opinionA, act, conf, passed, status);
  }
  float activityFloat(const Patch& patchA) const {
    const int32 end = stageStart(activityStages());
    float total = 0;
    for (int32 i = 0; i < end; ++i) {
      total += self().atomActivity(atomArrE[i], patchA);
    }
    return total;
  }

  // The staged loop of rectangle atoms in exact integer arithmetic: each
  // stage total is the 32-bit sum of the atoms' 16.16 activities of their
  // responses times normA, added to the running activity as a float.
  // opinionA may be null (no bookkeeping).
  int32 stagedRect(const uint32* sumA, uint32 intWidthA, int32 normA,
                   Opinion* opinionA) const {
    float act = opinionA != nullptr ? opinionA->activityE : 0.0f;
    float conf = opinionA != nullptr ? opinionA->confidenceE : 0.0f;
    int32 next = 0;
    auto stage = [&](int32 stageA, float actA) {
      return actA + rectStageTotal(sumA, intWidthA, normA, &next, stageA);
    };
    int32 passed = 0;
    const int32 status = runStages(&act, &conf, &passed, stage, nullptr);
    if (opinionA == nullptr) return status;
    return record(*opinionA, act, conf, passed, status);
  }
  // The summed stage totals of the stages activity() uses.
  float activityRect(const uint32* sumA, uint32 intWidthA, int32 normA) const {
    float total = 0;
    int32 next = 0;
    const int32 m = activityStages();
    for (int32 i = 0; i < m; ++i) {
      total += rectStageTotal(sumA, intWidthA, normA, &next, i);
    }
    return total;
  }
  float rectStageTotal(const uint32* sumA, uint32 intWidthA, int32 normA,
                       int32* nextA, int32 stageA) const {
    int32 sum = 0;
    const int32 end = *nextA + stageSizeArrE.arrPtrE[stageA];
    for (; *nextA < end; ++*nextA) {
      const AtomA& atom = atomArrE[*nextA];
      sum = vde_staged::wrapAdd(
          sum, atom.activity(vde_staged::wrapMul(normA, atom.response(sumA, intWidthA))));
    }
    return static_cast<float>(sum) * (1.0f / 65536.0f);
  }

  // Opinion bookkeeping after the stage loop.
  // A negative active-stage count evaluated no stage and leaves the
  // counters as they were (it would add a huge unsigned count).
  int32 record(Opinion& opinionA, float actA, float confA, int32 passedA,
               int32 statusA) const {
    if (activeStagesE > 0) {
      opinionA.stagesE += static_cast<uint32>(activeStagesE);
      opinionA.stageE += static_cast<uint32>(passedA);
    }
    opinionA.activityE = actA;
    opinionA.confidenceE = confA;
    opinionA.statusE = statusA;
    return statusA;
  }
};


#endif  // KERNEL_COMMON_SRC_DETECTOR_INTERFACES_STAGEDCASCADE_H_
