/*
 * Keeps weighted cues in a keyed set and reaches them by index or by key. Reads by index or key
 * funnel into wgtCue, which checks the range and the class of the entry, and changes to an
 * existing entry go through entry, which reuses those checks. Adding and removing work on the set
 * directly. Because the set is a public member, entries are checked on use as well as on reading.
 */
#include "Kernel/common/src/WeightedModel/WgtModel.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

namespace {

const char kModelEntrySignature[] =
    "const vmm_WgtCue& vmm_WgtModel::wgtCue( int32 indexA ) const";

// The weighted cue at iA of the set, or null when the entry holds none.
const vmm_WgtCue* wgtCueAt(const ebs_ObjectSSet& setA, int32 iA) {
  const ebs_ObjectRef& ref = setA.arrPtrE[iA];
  return !ref.empty() && ref.get()->is(vmm_WGT_CUE_ID)
             ? dynamic_cast<const vmm_WgtCue*>(ref.get())
             : nullptr;
}

}  // namespace

const vmm_WgtCue& vmm_WgtModel::wgtCue(int32 indexA) const {
  if (indexA < 0 || indexA >= size()) {
    // For an empty model the message shows the range as [0, -1].
    throw ert_RangeError("%s:\nindexA (%i) out of range [0, %i]",
                         kModelEntrySignature, indexA, size() - 1);
  }
  const vmm_WgtCue* cue = wgtCueAt(wgtCueSetE, indexA);
  if (cue == nullptr) {
    throw ert_Error("%s:\nentry '%s' is no weighted cue", kModelEntrySignature,
                    wgtCueSetE.key(indexA).cStr());
  }
  return *cue;
}

vmm_WgtCue& vmm_WgtModel::entry(int32 indexA) {
  // The cast removes only the const that wgtCue adds; the entry belongs to this model, which is
  // not const here.
  return const_cast<vmm_WgtCue&>(wgtCue(indexA));
}

const ebs_String& vmm_WgtModel::key(int32 indexA) const {
  if (indexA < 0 || indexA >= size()) {
    throw ert_RangeError(
        "const ebs_String& vmm_WgtModel::key( int32 indexA ) const:\nindexA "
        "(%i) out of range [0, %i]",
        indexA, size() - 1);
  }
  return wgtCueSetE.key(indexA);
}

const evc_Cue& vmm_WgtModel::cueByIndex(int32 indexA) const {
  return wgtCue(indexA).cue(
      "const evc_Cue& vmm_WgtModel::cueByIndex( int32 indexA ) const");
}

const evc_Cue& vmm_WgtModel::cueByKey(const ebs_String& keyA) const {
  wgtCueSetE.objectRef(keyA);  // an absent key throws here
  return wgtCue(wgtCueSetE.index(keyA))
      .cue("const evc_Cue& vmm_WgtModel::cueByKey( const ebs_String& keyA ) "
           "const");
}

void vmm_WgtModel::removeByKey(const ebs_String& keyA) {
  // A negative index means that the key is absent.
  const int32 i = wgtCueSetE.index(keyA);
  if (i < 0) return;
  // The entry is freed while i still names it, since indices can change once the key is removed.
  wgtCueSetE.arrPtrE[i].free();
  wgtCueSetE.remove(keyA);
}

void vmm_WgtModel::removeByIndex(int32 indexA) {
  if (indexA < 0 || indexA >= size()) return;
  // The key is copied because a reference could point to the string inside the entry that is about
  // to be removed.
  const ebs_String key = wgtCueSetE.key(indexA);
  removeByKey(key);
}

void vmm_WgtModel::replace(const ebs_String& keyA, const evc_Cue& cueA) {
  wgtCueSetE.objectRef(keyA);  // an absent key throws here
  // Going through entry means that something other than a weighted cue under this key throws and
  // is not overwritten.
  entry(wgtCueSetE.index(keyA)).cueRefE = cueA;
}

void vmm_WgtModel::set(const ebs_String& keyA, const evc_Cue& cueA,
                       double weightA) {
  // The entry is built anew, so an existing weight under this key is lost, unlike in replace.
  wgtCueSetE.set(keyA, vmm_WgtCue(cueA, weightA));
}

ets_DoubleVec vmm_WgtModel::wgtVec() const {
  ets_DoubleVec weights;
  weights.size(size(), false);
  for (int32 i = 0; i < size(); ++i) weights[i] = wgtCue(i).weightE;
  return weights;
}

void vmm_WgtModel::wgtVec(const ets_DoubleVec& vecA) {
  if (vecA.size() != size()) {
    throw ert_Error(
        "void vmm_WgtModel::wgtVec( const ets_DoubleVec& vecA ):\nsize "
        "mismatch");
  }
  for (int32 i = 0; i < size(); ++i) wgtCue(i);  // every entry checked first
  // After the checking loop no entry can throw here, which would leave some weights new and others
  // old.
  for (int32 i = 0; i < size(); ++i) entry(i).weightE = vecA[i];
}

esm_OutStream& vmm_WgtModel::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "wgt cue set = ", wgtCueSetE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vmm_WgtModel::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  // The entries go into a separate set, so the model keeps its own until the class check below is
  // through.
  ebs_ObjectSSet read;
  esm_readKeyedBlock(inA, {esm_key("wgt cue set", read)});
  // The model's operations take every entry for a weighted cue.
  for (int32 i = 0; i < read.size(); ++i) {
    if (wgtCueAt(read, i) == nullptr) {
      inA.parseError("wgt cue set entry '%s' is no vmm_WgtCue",
                     read.key(i).cStr());
    }
  }
  wgtCueSetE = read;
  return inA;
}
