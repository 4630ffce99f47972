/*
 * Keeps one record per cue and converts between its 64-bit cluster ids, where 0 means none, and
 * 32-bit id arrays, where -1 does. init() sizes the array and fills it through the two convert
 * methods, which need matching sizes. The remaining methods count or index records by their ids,
 * or store and read the array.
 */
#include "Kernel/common/src/VisualCue/CueInfoArr.h"

#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Field.h"

namespace {

template <class Field>
ebs_ObjectISet frequencies(const evc_CueInfoArr& arrA, Field fieldA) {
  ebs_ObjectISet set;
  // Asking for a key yields its counter, which is raised in place: ids 0, 2, 0, 5 end as two for 0
  // and one each for 2 and 5.
  for (int32 i = 0; i < arrA.size(); ++i) ++set.setInt32(fieldA(arrA[i]));
  set.mergeBlocks();
  return set;
}

}  // namespace

evc_CueInfoArr& evc_CueInfoArr::operator=(const evc_CueInfoArr& arrA) {
  if (&arrA == this) return *this;
  Arr::size(arrA.size(), false);
  // Cue pointers are copied as they are, so both arrays refer to the same cues.
  for (int32 i = 0; i < arrA.size(); ++i) arrPtrE[i] = arrA.arrPtrE[i];
  return *this;
}

void evc_CueInfoArr::init(const ebs_ObjectCollection& cuesA,
                          const ebs_IntArr& idsA) {
  // Tested before the resize, so a mismatch leaves the old records alone; afterwards the size
  // checks of both convert calls hold.
  if (idsA.size() != cuesA.size()) {
    throw ert_Error("%s:\nsize mismatch",
                    "void evc_CueInfoArr::convertInClusterIdFrom( const "
                    "ebs_IntArr& idArrA )");
  }
  Arr::size(cuesA.size(), false);
  convertCuePtrFrom(cuesA);
  convertInClusterIdFrom(idsA);
}

void evc_CueInfoArr::convertCuePtrFrom(const ebs_ObjectCollection& cuesA) {
  if (cuesA.size() != size()) {
    throw ert_Error("%s:\nsize mismatch",
                    "void evc_CueInfoArr::convertCuePtrFrom( const "
                    "ebs_ObjectCollection& cueArrA )");
  }
  for (int32 i = 0; i < size(); ++i) {
    // The pointer is borrowed from cuesA, whose objects must outlive its use here. An object that
    // is not a cue gives null.
    arrPtrE[i].cuePtrE = dynamic_cast<const evc_Cue*>(cuesA.objectPtr(i).ptr());
  }
}

void evc_CueInfoArr::convertInClusterIdFrom(const ebs_IntArr& idsA) {
  if (idsA.size() != size()) {
    throw ert_Error("%s:\nsize mismatch",
                    "void evc_CueInfoArr::convertInClusterIdFrom( const "
                    "ebs_IntArr& idArrA )");
  }
  // -1 becomes 0 and 4 becomes 5; the largest value, 2147483647, wraps to -2147483648.
  for (int32 i = 0; i < size(); ++i) {
    // Added as 32-bit integers (wrapping), then widened with the sign.
    arrPtrE[i].inClusterIdE = static_cast<int32>(
        static_cast<uint32>(idsA.arrPtrE[i]) + 1u);
  }
}

void evc_CueInfoArr::convertOutClusterIdTo(ebs_IntArr& idsA) const {
  if (idsA.size() < size()) {
    throw ert_RangeError(
        "void evc_CueInfoArr::convertOutClusterIdTo( ebs_IntArr& idArrA ) "
        "const:\nidArrA holds %i entries, fewer than the %i records",
        idsA.size(), size());
  }
  // Entries past the last record keep their values. Only the low 32 bits count: 0 gives -1, and
  // 5000000000 gives 705032703.
  for (int32 i = 0; i < size(); ++i) {
    idsA.arrPtrE[i] = static_cast<int32>(
        static_cast<uint32>(arrPtrE[i].outClusterIdE) - 1u);
  }
}

int32 evc_CueInfoArr::assignedCues() const {
  int32 n = 0;
  for (int32 i = 0; i < size(); ++i) {
    if (arrPtrE[i].inClusterIdE == 0 && arrPtrE[i].outClusterIdE != 0) ++n;
  }
  return n;
}

void evc_CueInfoArr::createIndexArrForValidInClusterId(ebs_IntArr& indexA) const {
  // Emptied first, so an array can be reused. The indices come out ascending, and the two index
  // methods together cover each record once.
  indexA.size(0, false);
  for (int32 i = 0; i < size(); ++i) {
    if (arrPtrE[i].inClusterIdE != 0) indexA.add(i);
  }
}

void evc_CueInfoArr::createIndexArrForEmptyInClusterId(ebs_IntArr& indexA) const {
  indexA.size(0, false);
  for (int32 i = 0; i < size(); ++i) {
    if (arrPtrE[i].inClusterIdE == 0) indexA.add(i);
  }
}

ebs_ObjectISet evc_CueInfoArr::inClusterIdFrq() const {
  return frequencies(*this, [](const evc_CueInfo& infoA) { return infoA.inClusterIdE; });
}

ebs_ObjectISet evc_CueInfoArr::inAttractIdFrq() const {
  return frequencies(*this, [](const evc_CueInfo& infoA) { return infoA.inAttractIdE; });
}

ebs_ObjectISet evc_CueInfoArr::inRepelIdFrq() const {
  return frequencies(*this, [](const evc_CueInfo& infoA) { return infoA.inRepelIdE; });
}

esm_OutStream& evc_CueInfoArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), 100, true);
  // The binary form has no braces or labels, just the count and then the records, each with its
  // own class header.
  if (!outA.text()) {
    outA.write(size());
    for (int32 i = 0; i < size(); ++i) arrPtrE[i].write(outA);
    return outA;
  }
  outA.write("{");
  esm_endl(outA);
  esm_ind(outA);
  esm_writeField(outA, "size", size());
  for (int32 i = 0; i < size(); ++i) {
    arrPtrE[i].write(outA);
    // A record's text already ends its line, so this adds the empty line between records.
    esm_endl(outA);
  }
  esm_uind(outA);
  outA.write("}");
  return esm_endl(outA);
}

esm_InStream& evc_CueInfoArr::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), 100, true);
  if (inA.text()) inA.check("{");
  int32 count = 0;
  esm_readField(inA, "size", count);
  if (count < 0) {
    inA.parseError("esm_InStream& evc_CueInfoArr::read( esm_InStream& inA ): "
                   "negative size %i",
                   count);
  }
  // Grown record by record: a count larger than the data fails when the
  // data ends, not by reserving memory for it.
  std::vector<evc_CueInfo> records;
  for (int32 i = 0; i < count; ++i) {
    // A new record each time: keys missing from the text then mean the defaults, not the values of
    // the record before.
    evc_CueInfo record;
    record.read(inA);
    records.push_back(record);
  }
  // The closing brace is checked before the array is touched, so a failure up to here leaves the
  // old records in place.
  if (inA.text()) inA.check("}");
  Arr::size(count, false);
  for (int32 i = 0; i < count; ++i) arrPtrE[i] = records[static_cast<size_t>(i)];
  return inA;
}
