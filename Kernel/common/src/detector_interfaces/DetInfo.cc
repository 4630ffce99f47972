/*
 * Stores and reads detections and lists of them, and thins out lists that report one place several
 * times. The list operations that remove records pack the survivors to the front of the array and
 * then cut the size to the returned count, while clustering leaves the list alone and hands back
 * indices. Both readers fill temporaries and commit at the end, so a read that fails leaves its
 * target as it was.
 */
#include "Kernel/common/src/detector_interfaces/DetInfo.h"

#include <vector>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/Sort.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/detector_interfaces/OverlapRemoval.h"

esm_OutStream& vde_DetInfo::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  // The padding lines up the values in text; readData asks for the bare names in this same order,
  // so the two must change together.
  esm_writeAligned(outA, "uls =  ", ulsE);
  esm_writeAligned(outA, "tilt = ", tiltE);
  esm_writeAligned(outA, "pan =  ", panE);
  esm_writeAligned(outA, "roll = ", rollE);
  esm_writeAligned(outA, "act =  ", actE);
  esm_writeAligned(outA, "gdx =  ", gdxE);
  esm_writeAligned(outA, "hit =  ", hitE);
  return outA;
}

esm_InStream& vde_DetInfo::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  vde_DetInfo read;
  esm_readField(inA, "uls", read.ulsE);
  esm_readField(inA, "tilt", read.tiltE);
  esm_readField(inA, "pan", read.panE);
  esm_readField(inA, "roll", read.rollE);
  esm_readField(inA, "act", read.actE);
  esm_readField(inA, "gdx", read.gdxE);
  esm_readField(inA, "hit", read.hitE);
  *this = read;
  return inA;
}

vde_DetInfoArr& vde_DetInfoArr::add(const vde_DetInfoArr& arrA) {
  // The loop below reads arrA.sizeE anew on every pass. With the list itself as source each append
  // would raise it and the loop would not end, hence the copy.
  if (&arrA == this) {
    const vde_DetInfoArr copy(arrA);
    return add(copy);
  }
  for (int32 i = 0; i < arrA.sizeE; ++i) addElement(arrA.arrPtrE[i]);
  return *this;
}

ebs_IntArr vde_DetInfoArr::indexArrSorted(ebs_SortDir dirA) const {
  // The activities are copied out as sort keys and the record numbers travel with them, so the
  // records stay in place. Activities 0.2, 0.8, 0.5 give 1, 2, 0 when descending.
  ebs_FloatArr acts;
  ebs_IntArr order;
  acts.size(sizeE, false);
  order.size(sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) {
    acts[i] = arrPtrE[i].actE;
    order[i] = i;
  }
  if (dirA == ebs_ASCEND) ebs_heapSortAscend(acts, order, 0, sizeE - 1);
  if (dirA == ebs_DESCEND) ebs_heapSortDescend(acts, order, 0, sizeE - 1);
  return order;
}

namespace {

// The records of a list as the overlap removal reaches them.
struct Records {
  // Points into the list's own array, so the adapter must not be used once the list has been
  // resized.
  vde_DetInfo* recordsE;
  bool samePanTiltE;
  float fracE, widthE, heightE;
  float act(int32 iA) const { return recordsE[iA].actE; }
  void swap(int32 iA, int32 jA) {
    const vde_DetInfo t = recordsE[iA];
    recordsE[iA] = recordsE[jA];
    recordsE[jA] = t;
  }
  void move(int32 fromA, int32 toA) { recordsE[toA] = recordsE[fromA]; }
  bool overlaps(int32 weakerA, int32 keeperA) const {
    const vde_DetInfo& weaker = recordsE[weakerA];
    const vde_DetInfo& keeper = recordsE[keeperA];
    if (!vde_overlap(weaker.ulsE, keeper.ulsE, fracE, widthE, heightE)) {
      return false;
    }
    return !samePanTiltE ||
           (weaker.panE == keeper.panE && weaker.tiltE == keeper.tiltE);
  }
  // Hits of one graph index and roll add up in the keeper.
  void merge(int32 weakerA, int32 keeperA) {
    if (recordsE[weakerA].gdxE == recordsE[keeperA].gdxE &&
        recordsE[weakerA].rollE == recordsE[keeperA].rollE) {
      recordsE[keeperA].hitE += recordsE[weakerA].hitE;
    }
  }
};

}  // namespace

int32 vde_DetInfoArr::removeOverlapsIf(float fracA, int32 widthA,
                                       int32 heightA, bool samePanTiltA) {
  // An intersection cannot exceed the smaller box, so a fraction of 1 or more could remove
  // nothing; returning here also leaves the list unsorted.
  if (fracA >= 1.0f) return sizeE;
  Records records{arrPtrE, samePanTiltA, fracA, float(widthA), float(heightA)};
  const int32 k = vde_removeOverlapsOf(records, sizeE);
  shrink(false);
  size(k, true);
  return k;
}

int32 vde_DetInfoArr::removeOverlaps(float fracA, int32 widthA, int32 heightA) {
  return removeOverlapsIf(fracA, widthA, heightA, false);
}

int32 vde_DetInfoArr::removeOverlapsOfSamePanTilt(float fracA, int32 widthA,
                                                  int32 heightA) {
  return removeOverlapsIf(fracA, widthA, heightA, true);
}

int32 vde_DetInfoArr::createClusters(float fracA, int32 widthA, int32 heightA,
                                     ebs_IntArr& indexArrA,
                                     ebs_IntArr& sizeArrA) const {
  // Greedy partition of indexArrA: entries from i on are still free. Each round moves the
  // strongest free record to i as head and swaps the free records overlapping it up behind it;
  // members are tested against the head alone. With 10 x 10 boxes at x = 0, 6, 12, activities 0.9,
  // 0.5, 0.7 and fraction 0.2, the first takes the second (40 > 20) and the third stands alone:
  // sizes 2, 1.
  const int32 n = sizeE;
  indexArrA.size(n, false);
  sizeArrA.size(n, false);
  if (n == 0) return 0;
  for (int32 i = 0; i < n; ++i) {
    indexArrA[i] = i;
    sizeArrA[i] = 1;
  }
  if (n == 1) return 1;
  const float w = float(widthA), h = float(heightA);
  int32 c = 0;
  for (int32 i = 0; i < n;) {
    int32 best = i;
    for (int32 m = i + 1; m < n; ++m) {
      // Strictly greater, so on ties the entry standing first in the current order wins; swaps of
      // earlier rounds may have changed that order.
      if (arrPtrE[indexArrA[m]].actE > arrPtrE[indexArrA[best]].actE) best = m;
    }
    const int32 head = indexArrA[best];
    indexArrA[best] = indexArrA[i];
    indexArrA[i] = head;
    // Stepping past the head keeps it out of the scan below and uses up one record per round, so
    // the loop ends and c stays within n.
    ++i;
    int32 members = 1;
    for (int32 j = i; j < n; ++j) {
      if (!vde_overlap(arrPtrE[indexArrA[j]].ulsE, arrPtrE[head].ulsE, fracA, w,
                       h)) {
        continue;
      }
      const int32 t = indexArrA[j];
      indexArrA[j] = indexArrA[i];
      indexArrA[i] = t;
      ++i;
      ++members;
    }
    sizeArrA[c++] = members;
  }
  sizeArrA.shrink(false);
  sizeArrA.size(c, true);
  return c;
}

int32 vde_DetInfoArr::removeBelowHitLimit(int32 limitA) {
  int32 kept = 0;
  for (int32 i = 0; i < sizeE; ++i) {
    // kept never passes i, so a record is overwritten only after it was looked at. Hits 3, 1, 2
    // with limit 2 copy the third record into the second place and leave two.
    if (arrPtrE[i].hitE < limitA) continue;
    if (kept != i) arrPtrE[kept] = arrPtrE[i];
    ++kept;
  }
  shrink(false);
  size(kept, true);
  return kept;
}

esm_OutStream& vde_DetInfoArr::write(esm_OutStream& outA) const {
  return ebs_Stored::write(outA);
}

esm_InStream& vde_DetInfoArr::read(esm_InStream& inA) {
  return ebs_Stored::read(inA);
}

esm_OutStream& vde_DetInfoArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_writeField(outA, "size", sizeE);
  for (int32 i = 0; i < sizeE; ++i) {
    arrPtrE[i].write(outA);
    if (outA.text()) esm_endl(outA);
  }
  return outA;
}

esm_InStream& vde_DetInfoArr::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  int32 count = 0;
  esm_readField(inA, "size", count);
  if (count < 0) {
    inA.parseError("esm_InStream& vde_DetInfoArr::read( esm_InStream& inA ): "
                   "negative size %i",
                   count);
  }
  // Gathered aside, growing as records arrive: a stored count is never
  // trusted with one allocation, and a failed read changes nothing.
  std::vector<vde_DetInfo> records;
  for (int32 i = 0; i < count; ++i) {
    // Asked before each record of a binary stream, so that a count larger than the data is
    // reported; the message counts records from 1.
    if (!inA.text() && inA._eof()) {
      inA.parseError("esm_InStream& vde_DetInfoArr::read( esm_InStream& inA ): "
                     "stored data ends before record %i of %i",
                     i + 1, count);
    }
    records.emplace_back();
    records.back().read(inA);
  }
  Arr::size(count, false);
  for (int32 i = 0; i < count; ++i) arrPtrE[i] = records[i];
  return inA;
}
