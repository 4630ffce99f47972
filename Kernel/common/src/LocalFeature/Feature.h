#ifndef KERNEL_COMMON_SRC_LOCALFEATURE_FEATURE_H_
#define KERNEL_COMMON_SRC_LOCALFEATURE_FEATURE_H_

#include "Kernel/common/src/Basic/Stored.h"
#include "Kernel/common/src/Basic/String.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/LocalFeature/Opinion.h"
#include "Kernel/common/src/LocalFeature/Patch.h"
#include "Kernel/common/src/LocalFeature/PatchSize.h"
#include "Kernel/common/src/LocalFeature/Specs.h"

// A boosted patch cascade as detectors and classifiers hold it: its patch
// size, scan stride, pose records and stage counts, and the evaluation of a
// patch into an opinion (0 passed every active stage, +1 accepted early,
// -1 rejected). The interface holds nothing; the operations a cascade may
// leave out throw "<signature>:\nfunction is not available in <class>" (or
// "Function", as each names it), naming the class of the object called.
// Stored as the class id alone; any two features compare equal.
class vlf_Feature : public ebs_Stored<vlf_Feature, vlf_FEATURE_ID> {
 public:
  vlf_Feature() {}
  vlf_Feature(const vlf_Feature&) : ert_RefCounter(), ebs_Stored() {}
  ~vlf_Feature() override {}
  using ebs_Stored::operator=;
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.is(vlf_FEATURE_ID);
  }
  using ebs_Object::operator!=;
  void free() override {}

  // ---- The cascade's own operations, in slot order
  // Copies nothing; cascades route it to their converting assignment.
  virtual vlf_Feature& operator=(const vlf_Feature&) { return *this; }
  // floor(2 trans dev) of the specs.
  virtual int32 stride() const;
  virtual int32 atoms() const;
  virtual int32 stages() const;
  virtual int32 activeStages() const;
  virtual float fpr(int32 stagesA) const;
  virtual const vlf_Specs& specs() const;
  virtual int32 patchWidth() const;
  virtual int32 patchHeight() const;
  virtual void specs(const vlf_Specs& specsA);
  virtual void activeStages(int32 stagesA);
  virtual void resetActiveStages();
  virtual void checkIntegrity() const;
  // The summed activity over the active stages, without early rejection.
  virtual float activity(const vlf_Patch& patchA) const = 0;
  // Runs the cascade with early rejection, adding into the opinion.
  virtual int32 evaluate(const vlf_Patch& patchA,
                         vlf_Opinion& opinionA) const = 0;
  // Into a fresh opinion.
  virtual int32 evaluate(const vlf_Patch& patchA) const;
  // With the caller's inverse deviation; the base ignores it.
  virtual int32 evaluate(const vlf_Patch& patchA, float invDevA) const;
  virtual int32 evaluate(const vlf_Patch& patchA, float invDevA,
                         vlf_Opinion& opinionA) const;
  // A turn by a multiple of 90 degrees, and a mirror (0 horizontal, 90
  // vertical); both turn the specs along.
  virtual void roll(float angleA) = 0;
  virtual void mirror(float angleA) = 0;

  vlf_PatchSize patchSize() const {
    return vlf_PatchSize(patchWidth(), patchHeight());
  }

 private:
  [[noreturn]] void refuse(const char* signatureA, bool capitalA) const;
};

// Applies a command text to a cascade: blanks and tabs removed, it must end
// in ';', and each ';'-terminated command is applied in turn: "mirrorhor",
// "mirrorver", "specsroll=<int>", "roll<angle>", "activestages=all",
// "activestages=<int>", "clipstages=<int>", "specspan=<int>",
// "specstilt=<int>" (the first test a command passes wins). An unknown
// command throws, naming the whole text; the commands before it stay
// applied. A text empty before or after the blanks go does nothing.
void vlf_configure(vlf_Feature& featureA, const ebs_String& commandA);

// Readers of features made of other features (sequences, branches): partA,
// evaluated on the patches the whole is sized for (firstA's size), must
// work on patches of that size, or its windows reach past the patch. A part
// without a size (a branch or tree without its eval feature or root, an
// empty sequence: 0 x 0) is never refused, nor is anything against one. The
// refusal is a parse error of inA naming signatureA and whatA.
void vlf_checkSamePatch(esm_InStream& inA, const char* signatureA,
                        const vlf_Feature& firstA, const vlf_Feature& partA,
                        const char* whatA);

#endif  // KERNEL_COMMON_SRC_LOCALFEATURE_FEATURE_H_
