/*
 * Runs a list of features as one long feature. Counts, turns and integrity checks go over the
 * whole list, while activity() and evaluate() stop at the active size, which activeStages(int32)
 * sets by passing a stage budget along the list. Patch size and stride come from the first member,
 * the specs from the last. One opinion goes through the evaluated members in turn, so their order
 * matters.
 */
#include "Kernel/common/src/LocalFeature/Sequence.h"

#include <cstdio>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"

vlf_Sequence& vlf_Sequence::operator=(const vlf_Sequence& sequenceA) {
  if (this == &sequenceA) return *this;
  arrE = sequenceA.arrE;
  activeSizeE = sequenceA.activeSizeE;
  return *this;
}

void vlf_Sequence::addFeature(const vlf_Feature& featureA) {
  arrE.add(featureA);
  // This lifts an earlier limit on the number of members, but not the stage limits set inside the
  // members themselves.
  activeSizeE = arrE.size();
}

void vlf_Sequence::addFeature(const ebs_ClassId& classIdA) {
  if (!classIdA.is(vlf_FEATURE_ID)) {
    throw ert_Error("%s:\n'%s' is not a cascade",
                    "void vlf_Sequence::addFeature( const ebs_ClassId& "
                    "classIdA )",
                    classIdA.nameE == nullptr ? "" : classIdA.nameE);
  }
  arrE.add(classIdA);
  activeSizeE = arrE.size();
}

// activeSizeE is public, so it is checked at each use. An impossible value counts as the whole
// list: with 2 members both 5 and -1 give 2, while 0 stays 0.
int32 vlf_Sequence::activeMembers() const {
  const int32 n = arrE.size();
  if (activeSizeE < 0 || activeSizeE > n) return n;
  return activeSizeE;
}

int32 vlf_Sequence::stride() const {
  return arrE.size() == 0 ? 1 : member(0).stride();
}

int32 vlf_Sequence::patchWidth() const {
  return arrE.size() == 0 ? 0 : member(0).patchWidth();
}

int32 vlf_Sequence::patchHeight() const {
  return arrE.size() == 0 ? 0 : member(0).patchHeight();
}

int32 vlf_Sequence::atoms() const {
  int32 n = 0;
  for (int32 i = 0; i < arrE.size(); ++i) n += member(i).atoms();
  return n;
}

int32 vlf_Sequence::stages() const {
  int32 n = 0;
  for (int32 i = 0; i < arrE.size(); ++i) n += member(i).stages();
  return n;
}

int32 vlf_Sequence::activeStages() const {
  int32 n = 0;
  for (int32 i = 0; i < activeMembers(); ++i) n += member(i).activeStages();
  return n;
}

const vlf_Specs& vlf_Sequence::specs() const {
  if (arrE.size() == 0) {
    throw ert_Error("%s:\nsequence is empty",
                    "const vlf_Specs& vlf_Sequence::specs() const");
  }
  // Members can carry different specs when they were added with their own; the last one speaks for
  // the sequence.
  return member(arrE.size() - 1).specs();
}

void vlf_Sequence::specs(const vlf_Specs& specsA) {
  if (arrE.size() == 0) {
    throw ert_Error("%s:\nsequence is empty",
                    "void vlf_Sequence::specs( const vlf_Specs& specsA )");
  }
  const vlf_Specs copy(specsA);  // specsA may be a member's own
  for (int32 i = 0; i < arrE.size(); ++i) member(i).specs(copy);
}

// Fills the members from the front. With members of 3 and 4 stages, a budget of 5 gives the first
// all 3 and the second 5 - (7 - 4) = 2; a budget of 3 ends after the first; 20 leaves all 7
// active. Members behind the stopping point keep their old limits, which have no effect while they
// are outside the active size.
void vlf_Sequence::activeStages(int32 stagesA) {
  if (stagesA <= 0) {
    throw ert_Error("%s:\nstagesA <= 0",
                    "void vlf_Sequence::activeStages( int32 stagesA )");
  }
  activeSizeE = 0;
  int32 sum = 0;
  for (int32 i = 0; i < arrE.size(); ++i) {
    const int32 l = member(i).stages();
    sum += l;
    ++activeSizeE;
    if (sum > stagesA) {
      // The stages before this member did not use up the budget, so at least 1 is left for it. A
      // member that is itself a sequence would refuse 0.
      member(i).activeStages(stagesA - (sum - l));
      return;
    }
    member(i).resetActiveStages();
    if (sum == stagesA) return;
  }
}

void vlf_Sequence::resetActiveStages() {
  for (int32 i = 0; i < arrE.size(); ++i) member(i).resetActiveStages();
  activeSizeE = arrE.size();
}

void vlf_Sequence::checkIntegrity() const {
  for (int32 i = 0; i < arrE.size(); ++i) member(i).checkIntegrity();
}

// Unlike evaluate(), this adds up the active members without stopping at a rejection.
float vlf_Sequence::activity(const vlf_Patch& patchA) const {
  float total = 0;
  for (int32 i = 0; i < activeMembers(); ++i) total += member(i).activity(patchA);
  return total;
}

int32 vlf_Sequence::evaluate(const vlf_Patch& patchA,
                             vlf_Opinion& opinionA) const {
  for (int32 i = 0; i < activeMembers(); ++i) {
    if (member(i).evaluate(patchA, opinionA) != 0) break;
  }
  // With no active member the loop does nothing and the caller's own status comes back: 1 going in
  // gives 1.
  return opinionA.statusE;
}

int32 vlf_Sequence::evaluate(const vlf_Patch& patchA, float invDevA,
                             vlf_Opinion& opinionA) const {
  for (int32 i = 0; i < activeMembers(); ++i) {
    if (member(i).evaluate(patchA, invDevA, opinionA) != 0) break;
  }
  return opinionA.statusE;
}

// The forms without an opinion share this one object, so its content lasts only until the next
// such call, and two threads must not use these forms on one sequence. Status -1 makes an empty
// sequence answer with a rejection.
vlf_Opinion& vlf_Sequence::freshWorking() const {
  workingE.activityE = 0;
  workingE.stageE = 0;
  workingE.stagesE = 0;
  workingE.statusE = -1;
  workingE.confidenceE = 0;
  return workingE;
}

int32 vlf_Sequence::evaluate(const vlf_Patch& patchA) const {
  return evaluate(patchA, freshWorking());
}

int32 vlf_Sequence::evaluate(const vlf_Patch& patchA, float invDevA) const {
  return evaluate(patchA, invDevA, freshWorking());
}

void vlf_Sequence::roll(float angleA) {
  for (int32 i = 0; i < arrE.size(); ++i) member(i).roll(angleA);
}

void vlf_Sequence::mirror(float angleA) {
  for (int32 i = 0; i < arrE.size(); ++i) member(i).mirror(angleA);
}

esm_OutStream& vlf_Sequence::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeField(outA, "arr", arrE);
  esm_writeField(outA, "active size", activeSizeE);
  return outA;
}

esm_InStream& vlf_Sequence::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Everything is read into locals, and the object changes only in the two assignments at the end,
  // after the checks.
  ebs_ObjectArr arr;
  int32 activeSize = 0;
  esm_readField(inA, "arr", arr);
  for (int32 i = 0; i < arr.size(); ++i) {
    const ebs_Object* member = arr.objectPtr(i).ptr();
    // member() casts without checking, so nothing but a true vlf_Feature may enter arrE; class id
    // and C++ type are both tested.
    if (member == nullptr || !member->is(vlf_FEATURE_ID) ||
        dynamic_cast<const vlf_Feature*>(member) == nullptr) {
      inA.parseError(
          "esm_InStream& vlf_Sequence::read( esm_InStream& inA ): member %i "
          "is a %s, not a cascade",
          i, member == nullptr ? "NULL" : member->pid().nameE);
    }
  }
  // Mend: the members work on the patches the sequence is sized for (its
  // first member's).
  for (int32 i = 1; i < arr.size(); ++i) {
    char what[32];
    std::snprintf(what, sizeof(what), "member %i", i);
    vlf_checkSamePatch(inA, "esm_InStream& vlf_Sequence::read( esm_InStream& inA )",
                       static_cast<const vlf_Feature&>(arr.object(0)),
                       static_cast<const vlf_Feature&>(arr.object(i)), what);
  }
  esm_readField(inA, "active size", activeSize);
  // Stricter than activeMembers(), which quietly corrects the value. 0 is accepted and stands for
  // a sequence with no member taking part.
  if (activeSize < 0 || activeSize > arr.size()) {
    inA.parseError(
        "esm_InStream& vlf_Sequence::read( esm_InStream& inA ): active size "
        "%i outside 0 to %i",
        activeSize, arr.size());
  }
  arrE = arr;
  activeSizeE = activeSize;
  return inA;
}
