#ifndef KERNEL_COMMON_SRC_COLORDETECTOR_STAGEDFEATURE_H_
#define KERNEL_COMMON_SRC_COLORDETECTOR_STAGEDFEATURE_H_

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ShortArr.h"
#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/ColorDetector/Feature.h"
#include "Kernel/common/src/ColorDetector/Opinion.h"
#include "Kernel/common/src/ColorDetector/Specs.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

// Helpers shared by the atoms of the staged features.
namespace vcf_staged {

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

// A 15-threshold, 16-bin quantiser of a float response: shared by the quad
// and the wave atoms.
struct BinTable {
  float argWeightE = 0;
  float argOffsetE = 0;
  uint8 actShiftE = 0;
  uint8 thrArrE[15] = {};
  int8 actArrE[16] = {};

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
};

// The labels of a kind's stored form whose padding differs between kinds.
struct Labels {
  const char* stageSizes;
  const char* accThr;  // nullptr: the kind has no acceptance thresholds
  const char* rejThr;
  const char* fpr;
  const char* specs;
  const char* activeStages;
};

}  // namespace vcf_staged

// The frame of a boosted cascade of atoms in stages: fields, stage
// bookkeeping, integrity, turning and mirroring, and the stored form from
// the stage sizes on. Self supplies
// - bool atomInside(const AtomA&) const (inside the patch, else false;
//   throws for an atom that cannot be evaluated at all),
// - void transformAtom(AtomA&, Turn) (the atom of the turned or mirrored
//   patch, patch size not yet swapped),
// and writes and reads its own leading fields.
template <class Self, uint32 IdA, class AtomA>
class vcf_StagedFeature : public ebs_Stored<Self, IdA, vcf_Feature> {
 public:
  enum Turn { kRotateRight, kRotateLeft, kMirrorX, kMirrorY };

  int32 patchWidthE = 0;
  int32 patchHeightE = 0;
  float minVarianceE = 0;
  ebs_ShortArr stageSizeArrE;
  ebs_FloatArr rejThrArrE;
  ebs_FloatArr fprArrE;
  vcf_Specs specsE;
  int32 activeStagesE = 0;
  std::vector<AtomA> atomArrE;

  using ebs_Stored<Self, IdA, vcf_Feature>::operator=;
  vcf_Feature& operator=(const vcf_Feature& featureA) override {
    ebs_Object& self = *this;
    self = featureA;
    return *this;
  }

  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  int32 atoms() const override { return static_cast<int32>(atomArrE.size()); }
  int32 stages() const override { return stageSizeArrE.sizeE; }
  int32 activeStages() const override { return activeStagesE; }
  const vcf_Specs& specs() const override { return specsE; }
  void specs(const vcf_Specs& specsA) override { specsE = specsA; }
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
          "virtual void %s::roll( float angleA ):\nangleA must be multiple "
          "of 90 within range -270, ..., 270",
          this->pid().nameE);
    }
  }

  void mirror(float angleA) override {
    if (angleA != 0 && angleA != 90) {
      throw ert_Error(
          "virtual void %s::mirror( float angleA ):\nonly angle values 0, 90 "
          "are allowed",
          this->pid().nameE);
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
  void writeStaged(esm_OutStream& outA, const vcf_staged::Labels& labelsA,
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
    if (readA.activeStagesE > sizes.sizeE) {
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
  int32 evaluateFloat(const vcf_Patch& patchA, vcf_Opinion& opinionA,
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
  float activityFloat(const vcf_Patch& patchA) const {
    const int32 end = stageStart(activityStages());
    float total = 0;
    for (int32 i = 0; i < end; ++i) {
      total += self().atomActivity(atomArrE[i], patchA);
    }
    return total;
  }

  // Opinion bookkeeping after the stage loop.
  int32 record(vcf_Opinion& opinionA, float actA, float confA, int32 passedA,
               int32 statusA) const {
    opinionA.stagesE += static_cast<uint32>(activeStagesE);
    opinionA.stageE += static_cast<uint32>(passedA);
    opinionA.activityE = actA;
    opinionA.confidenceE = confA;
    opinionA.statusE = statusA;
    return statusA;
  }
};

#endif  // KERNEL_COMMON_SRC_COLORDETECTOR_STAGEDFEATURE_H_
