/*
 * Lets a relator that compares word arrays be used on SDK cues. For a cue, sim and imageStamp
 * first demand the exact SDK cue class, then fetch the words, turn the byte size in word 0 into a
 * word count and call their word-array overload, which passes the work on to the relator in
 * relatorRefE. That relator is looked up on each call, through innerFor where it is indispensable
 * and through inner where a default answer will do, so a changed relatorRefE takes effect at once.
 */
#include "Kernel/common/src/SdkPlugins/SdkCueRelator.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/SdkPlugins/SdkCue.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/VisualCue/ExtRelator.h"

namespace {

const int32 kSdkCueRelatorVersionG = 100;
const char kAssignG[] =
    "ebs_Object& vcv_SdkCueRelator::operator=( const ebs_Object& objectA )";
const char kSimG[] =
    "float vcv_SdkCueRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A "
    ") const";
const char kStampG[] =
    "uint32 vcv_SdkCueRelator::imageStamp( const evc_Cue& cueA ) const";

// cueA as an SDK cue of exactly that class holding words, else null.
const vcv_SdkCue* sdkCue(const evc_Cue& cueA) {
  // The id must match exactly, so a cue of another class is refused even if it wraps an SDK
  // template, as vcv_ScoredCue does. Whether the cue holds words is tested in wordsOf, not here.
  if (cueA.pid().idE != vcv_SDK_CUE_ID) return nullptr;
  return dynamic_cast<const vcv_SdkCue*>(&cueA);
}

// The words of an SDK cue, refused when it holds none or fewer than its
// word 0 claims cannot be told here (the cue checked them when it took
// them).
const uint32* wordsOf(const vcv_SdkCue& cueA, const char* signatureA) {
  // Callers read word 0 straight away to get the size, so a null pointer has to be stopped here.
  if (cueA.dataPtr() == nullptr) {
    throw ert_Error("%s:\nIncorrect cue formet", signatureA);
  }
  return cueA.dataPtr();
}

}  // namespace

ebs_Object& vcv_SdkCueRelator::operator=(const ebs_Object& objectA) {
  if (const auto* other = as<vcv_SdkCueRelator>(objectA, vcv_SDK_CUE_RELATOR_ID)) {
    return operator=(*other);
  }
  if (const auto* ext = as<evc_ExtRelator>(objectA, evc_EXT_RELATOR_ID)) {
    if (ext->relatorE == nullptr) {
      throw ert_Error(
          "%s:\n:converting const 'evc_ExtRelator' into "
          "'%s':evc_ExtRelator::relL.simRelatorPtrE == NULL\n",
          kAssignG, "vcv_SdkCueRelator");
    }
    relatorRefE = *ext->relatorE;
    return *this;
  }
  // This general case has to come last: an SDK cue relator is an evc_Relator too, and if tested
  // here first it would be nested as the inner relator instead of having its own inner one taken
  // over.
  if (as<evc_Relator>(objectA, evc_RELATOR_ID) != nullptr) {
    relatorRefE = objectA;
    return *this;
  }
  throw ert_Error("%s:\n:cannot convert class '%s&' into '%s&'", kAssignG,
                  objectA.pid().nameE, "vcv_SdkCueRelator");
}

const evc_Relator* vcv_SdkCueRelator::inner() const {
  // relatorRefE is public and also filled from streams, so the class of the held object is tested
  // at each use.
  const ebs_Object* held = relatorRefE.get();
  if (held == nullptr || !held->is(evc_RELATOR_ID)) return nullptr;
  return dynamic_cast<const evc_Relator*>(held);
}

const evc_Relator& vcv_SdkCueRelator::innerFor(const char* signatureA) const {
  const evc_Relator* r = inner();
  if (r == nullptr) {
    // The text in brackets tells the two causes apart: NULL for an empty reference, otherwise the
    // class name of a held object that is not a relator.
    throw ert_Error("%s:\nno relator held (%s)", signatureA,
                    relatorRefE.empty() ? "NULL"
                                        : relatorRefE.get()->pid().nameE);
  }
  return *r;
}

bool vcv_SdkCueRelator::cue1(const ebs_ClassId& classIdA) const {
  return classIdA.is(vcv_SDK_CUE_ID);
}

bool vcv_SdkCueRelator::cue2(const ebs_ClassId& classIdA) const {
  return classIdA.is(vcv_SDK_CUE_ID);
}

evc_Clusterer* vcv_SdkCueRelator::clustererPtr() const {
  const evc_Relator* r = inner();
  return r != nullptr ? r->clustererPtr() : nullptr;
}

evc_ClusterRelator* vcv_SdkCueRelator::clusterRelatorPtr() const {
  const evc_Relator* r = inner();
  return r != nullptr ? r->clusterRelatorPtr() : nullptr;
}

bool vcv_SdkCueRelator::simIsThreadSafe() const {
  const evc_Relator* r = inner();
  return r != nullptr && r->simIsThreadSafe();
}

float vcv_SdkCueRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const vcv_SdkCue* a = sdkCue(cue1A);
  const vcv_SdkCue* b = sdkCue(cue2A);
  if (a == nullptr || b == nullptr) {
    throw ert_Error("%s:\nincorrect cue (%s, %s)", kSimG, cue1A.pid().nameE,
                    cue2A.pid().nameE);
  }
  const uint32* wa = wordsOf(*a, kSimG);
  const uint32* wb = wordsOf(*b, kSimG);
  // Word 0 counts bytes while the overload takes a number of words: a full template with a 4-byte
  // body has 24 bytes, hence 24 / 4 = 6 words.
  return sim(wa, static_cast<int32>(wa[0] / 4), wb,
             static_cast<int32>(wb[0] / 4));
}

float vcv_SdkCueRelator::sim(const uint32* arr1A, int32 arr1SizeA,
                             const uint32* arr2A, int32 arr2SizeA) const {
  return innerFor(kSimG).sim(arr1A, arr1SizeA, arr2A, arr2SizeA);
}

uint32 vcv_SdkCueRelator::imageStamp(const evc_Cue& cueA) const {
  const vcv_SdkCue* a = sdkCue(cueA);
  if (a == nullptr) {
    throw ert_Error("%s:\nincorrect cue (%s)", kStampG, cueA.pid().nameE);
  }
  const uint32* w = wordsOf(*a, kStampG);
  return imageStamp(w, static_cast<int32>(w[0] / 4));
}

uint32 vcv_SdkCueRelator::imageStamp(const uint32* arrA, int32 arrSizeA) const {
  return innerFor(kStampG).imageStamp(arrA, arrSizeA);
}

int32 vcv_SdkCueRelator::repair(void* templatePtrA, int32 sizeInBytesA) const {
  return innerFor("int32 vcv_SdkCueRelator::repair( void* templatePtrA, int32 "
                  "sizeInBytesA ) const")
      .repair(templatePtrA, sizeInBytesA);
}

int32 vcv_SdkCueRelator::repair(void* templatePtrA) const {
  return innerFor("int32 vcv_SdkCueRelator::repair( void* templatePtrA ) const")
      .repair(templatePtrA);
}

bool vcv_SdkCueRelator::isConsistent(const void* templatePtrA,
                                     ebs_String* reportA) const {
  return innerFor("bool vcv_SdkCueRelator::isConsistent( const void* "
                  "templatePtrA, ebs_String* reportA ) const")
      .isConsistent(templatePtrA, reportA);
}

bool vcv_SdkCueRelator::needsParent() const {
  const evc_Relator* r = inner();
  return r != nullptr && r->needsParent();
}

void vcv_SdkCueRelator::setParent(const ebs_Object* parentA) {
  ebs_Object* held = relatorRefE.get();
  // A missing relator is no error here, unlike in the comparisons: nothing is held that could need
  // a parent, which agrees with needsParent answering false.
  if (held == nullptr || !held->is(evc_RELATOR_ID)) return;
  if (auto* r = dynamic_cast<evc_Relator*>(held)) r->setParent(parentA);
}

esm_OutStream& vcv_SdkCueRelator::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kSdkCueRelatorVersionG, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "relator ref = ", relatorRefE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vcv_SdkCueRelator::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kSdkCueRelatorVersionG, true);
  // Reading goes into a local reference that is swapped in only after the whole block has been
  // parsed, so a read that throws leaves the held relator as it was.
  ebs_ObjectRef ref = relatorRefE;
  esm_readKeyedBlock(inA, {esm_key("relator ref", ref)});
  relatorRefE.swap(ref);
  return inA;
}
