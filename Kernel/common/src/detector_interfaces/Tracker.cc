/*
 * Stores and restores single track records and lists of them, and copies lists. A list writes its
 * count and then lets each record write itself, version included. Both readers fill a temporary
 * first and assign it last, so an error thrown while reading leaves the target unchanged.
 */
#include "Kernel/common/src/detector_interfaces/Tracker.h"

#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/VecList.h"

namespace {

const int32 kTrackInfoVersionG = 100;
const int32 kTrackInfoArrVersionG = 100;

}  // namespace

esm_OutStream& vde_TrackInfo::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kTrackInfoVersionG, true);
  // The graph writes its own form, so its label and line end are added here, for text streams
  // alone; readData() checks for the label under the same condition.
  if (outA.text()) outA.write("graph = ");
  graphE.write(outA);
  if (outA.text()) esm_endl(outA);
  esm_writeAligned(outA, "id =    ", idE);
  return esm_writeAligned(outA, "conf = ", confE);
}

esm_InStream& vde_TrackInfo::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kTrackInfoVersionG, true);
  vde_TrackInfo read;
  if (inA.text()) inA.check("graph =");
  read.graphE.read(inA);
  esm_readField(inA, "id", read.idE);
  esm_readField(inA, "conf", read.confE);
  operator=(read);
  return inA;
}

vde_TrackInfoArr& vde_TrackInfoArr::operator=(const vde_TrackInfoArr& arrA) {
  if (this == &arrA) return *this;
  // The old records need not survive the resize, since each slot is overwritten next.
  Arr::size(arrA.sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = arrA.arrPtrE[i];
  return *this;
}

esm_OutStream& vde_TrackInfoArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kTrackInfoArrVersionG, true);
  esm_writeField(outA, "size", sizeE);
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i].write(outA);
    if (outA.text()) esm_endl(outA);
  }
  return outA;
}

esm_InStream& vde_TrackInfoArr::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kTrackInfoArrVersionG, true);
  int32 count = 0;
  esm_readField(inA, "size", count);
  // Checked before the count is used to read records or to size the list.
  if (count < 0) {
    inA.parseError("esm_InStream& vde_TrackInfoArr::read( esm_InStream& inA ): "
                   "negative record count %i",
                   count);
  }
  // The records are collected outside the list, which is resized once they have all been read.
  const std::vector<vde_TrackInfo> records = ets_readVecList<vde_TrackInfo>(
      inA, pid(), count, nullptr, nullptr, "record", nullptr);
  Arr::size(count, false);
  for (int32 i = 0; i < count; ++i) arrPtrE[i] = records[i];
  return inA;
}
