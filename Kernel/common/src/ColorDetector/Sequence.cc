/*
 * Chains features into one cascade and passes one opinion from each to the next. Evaluation and
 * activity walk the first activeSizeE features, while turns, mirrors, new specs and integrity
 * checks go to all of them, active or not. run() is the common loop behind the evaluate overloads.
 * The casts in feature() rely on addFeature() and readData() admitting nothing but vcf_Feature
 * objects, and the unclamped loops rely on activeSizeE not exceeding the element count.
 */
#include "Kernel/common/src/ColorDetector/Sequence.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

vcf_Sequence& vcf_Sequence::operator=(const vcf_Sequence& sequenceA) {
  if (this == &sequenceA) return *this;
  arrE = sequenceA.arrE;
  activeSizeE = sequenceA.activeSizeE;
  return *this;
}

// The cast is unchecked and holds because elements are tested before they enter arrE.
const vcf_Feature& vcf_Sequence::feature(int32 indexA) const {
  return static_cast<const vcf_Feature&>(arrE.object(indexA));
}

vcf_Feature& vcf_Sequence::feature(int32 indexA) {
  return static_cast<vcf_Feature&>(arrE.object(indexA));
}

void vcf_Sequence::addFeature(const vcf_Feature& featureA) {
  // Patch sizes are not compared here, so the caller has to add features that share one patch
  // size; readData() does compare them.
  arrE.add(featureA);
  activeSizeE = arrE.size();
}

void vcf_Sequence::addFeature(const ebs_ClassId& classIdA) {
  ebs_ObjectRef made(classIdA);
  // Tested before the add, so a refused class leaves the features and the active size unchanged.
  if (dynamic_cast<const vcf_Feature*>(made.get()) == nullptr) {
    throw ert_Error(
        "%s:\ninvalid feature (%s); must inherit vcf_Feature",
        "void vcf_Sequence::addFeature( const ebs_ClassId& classIdA )",
        classIdA.nameE);
  }
  arrE.add(*made.get());
  activeSizeE = arrE.size();
}

int32 vcf_Sequence::stride() const {
  return size() > 0 ? feature(0).stride() : 1;
}

int32 vcf_Sequence::patchWidth() const {
  return size() > 0 ? feature(0).patchWidth() : 0;
}

int32 vcf_Sequence::patchHeight() const {
  return size() > 0 ? feature(0).patchHeight() : 0;
}

int32 vcf_Sequence::atoms() const {
  int32 sum = 0;
  for (int32 i = 0; i < size(); ++i) sum += feature(i).atoms();
  return sum;
}

int32 vcf_Sequence::stages() const {
  int32 sum = 0;
  for (int32 i = 0; i < size(); ++i) sum += feature(i).stages();
  return sum;
}

int32 vcf_Sequence::activeStages() const {
  // The stored value -1 counts as all features here, whereas the loops in run() and activity()
  // execute no step for it.
  const int32 n = activeSizeE == -1 || activeSizeE > size() ? size()
                                                            : activeSizeE;
  int32 sum = 0;
  for (int32 i = 0; i < n; ++i) sum += feature(i).activeStages();
  return sum;
}

const vcf_Specs& vcf_Sequence::specs() const {
  if (size() == 0) {
    throw ert_Error("%s:\nsequence is empty",
                    "virtual const vcf_Specs& vcf_Sequence::specs() const");
  }
  // The getter answers for the last feature alone, though the setter writes to all.
  return feature(size() - 1).specs();
}

void vcf_Sequence::specs(const vcf_Specs& specsA) {
  if (size() == 0) {
    throw ert_Error(
        "%s:\nsequence is empty",
        "virtual void vcf_Sequence::specs( const vcf_Specs& specsA )");
  }
  for (int32 i = 0; i < size(); ++i) feature(i).specs(specsA);
}

void vcf_Sequence::activeStages(int32 stagesA) {
  if (stagesA < 1) {
    throw ert_Error("%s:\nstagesA <= 0",
                    "virtual void vcf_Sequence::activeStages( int32 stagesA )");
  }
  int32 active = 0;
  int32 total = 0;
  for (int32 i = 0; i < size(); ++i) {
    vcf_Feature& f = feature(i);
    const int32 stages = f.stages();
    total += stages;
    ++active;
    // With features of 3 and 4 stages and stagesA = 5, the total reaches 7 at the second, which
    // keeps 4 - (7 - 5) = 2. The part kept is at least 1, since the total before this feature was
    // still below stagesA.
    if (total > stagesA) {
      f.activeStages(stages - (total - stagesA));
      break;
    }
    f.resetActiveStages();
    // Stopping on an exact fit keeps the next feature from being cut to 0 stages. Features behind
    // the cut keep their own active stage counts and are left out through activeSizeE alone.
    if (total == stagesA) break;
  }
  activeSizeE = active;
}

void vcf_Sequence::resetActiveStages() {
  for (int32 i = 0; i < size(); ++i) feature(i).resetActiveStages();
  activeSizeE = size();
}

void vcf_Sequence::checkIntegrity() const {
  for (int32 i = 0; i < size(); ++i) feature(i).checkIntegrity();
}

float vcf_Sequence::activity(const vcf_Patch& patchA) const {
  float sum = 0;
  for (int32 i = 0; i < activeSizeE; ++i) sum += feature(i).activity(patchA);
  return sum;
}

int32 vcf_Sequence::run(const vcf_Patch& patchA, const float* invDevA,
                        vcf_Opinion& opinionA) const {
  for (int32 i = 0; i < activeSizeE; ++i) {
    const int32 r = invDevA != nullptr
                        ? feature(i).evaluate(patchA, *invDevA, opinionA)
                        : feature(i).evaluate(patchA, opinionA);
    // A nonzero result ends the chain, so later features add nothing to the opinion.
    if (r != 0) break;
  }
  // If no feature ran, this is the status the caller passed in, so a caller with its own opinion
  // resets it first.
  return opinionA.statusE;
}

int32 vcf_Sequence::evaluate(const vcf_Patch& patchA,
                             vcf_Opinion& opinionA) const {
  return run(patchA, nullptr, opinionA);
}

int32 vcf_Sequence::evaluate(const vcf_Patch& patchA) const {
  // The opinion is a mutable member, so calls on the same sequence share it and must not overlap.
  // The reset drops what the previous call left.
  opinionE.reset();
  return run(patchA, nullptr, opinionE);
}

int32 vcf_Sequence::evaluate(const vcf_Patch& patchA, float invDevA) const {
  opinionE.reset();
  return run(patchA, &invDevA, opinionE);
}

int32 vcf_Sequence::evaluate(const vcf_Patch& patchA, float invDevA,
                             vcf_Opinion& opinionA) const {
  return run(patchA, &invDevA, opinionA);
}

void vcf_Sequence::roll(float angleA) {
  for (int32 i = 0; i < size(); ++i) feature(i).roll(angleA);
}

void vcf_Sequence::mirror(float angleA) {
  for (int32 i = 0; i < size(); ++i) feature(i).mirror(angleA);
}

esm_OutStream& vcf_Sequence::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeAligned(outA, "arr = ", arrE);
  esm_writeAligned(outA, "active size = ", activeSizeE);
  return outA;
}

esm_InStream& vcf_Sequence::readData(esm_InStream& inA) {
  const char* const signature =
      "virtual esm_InStream& vcf_Sequence::read( esm_InStream& inA )";
  ebs_version(inA, pid(), kVersion, true);
  // Everything is checked on a local first, so a refused stream leaves this sequence untouched.
  vcf_Sequence read;
  esm_readField(inA, "arr", read.arrE);
  esm_readField(inA, "active size", read.activeSizeE);
  const int32 n = read.arrE.size();
  for (int32 i = 0; i < n; ++i) {
    const ebs_Object* object = read.arrE[i].get();
    if (object == nullptr) {
      throw ert_Error("%s:\nfeature %i is missing", signature, i);
    }
    // The class id and the C++ type are both tested, because feature() below casts without a
    // check.
    if (!object->is(vcf_FEATURE_ID) ||
        dynamic_cast<const vcf_Feature*>(object) == nullptr) {
      throw ert_Error("%s:\ninvalid feature (%s); must inherit vcf_Feature",
                      signature, object->pid().nameE);
    }
    // Element i has just passed the tests above, and element 0 passed them in the first round, so
    // both casts hold.
    const vcf_Feature& f = read.feature(i);
    const vcf_Feature& first = read.feature(0);
    if (f.patchWidth() != first.patchWidth() ||
        f.patchHeight() != first.patchHeight()) {
      throw ert_Error(
          "%s:\nfeature %i has a %i x %i patch, the first a %i x %i patch",
          signature, i, f.patchWidth(), f.patchHeight(), first.patchWidth(),
          first.patchHeight());
    }
  }
  // run() and activity() index up to the active size without clamping it, so a larger value would
  // read past the features.
  if (read.activeSizeE < -1 || read.activeSizeE > n) {
    throw ert_Error("%s:\nactive size %i is outside [-1, %i]", signature,
                    read.activeSizeE, n);
  }
  *this = read;
  return inA;
}
