/*
 * Keeps index-similarity pairs in a growable array that doubles as a bounded candidate buffer
 * sorted by ascending similarity. Position 0 holds the weakest candidate, the value a newcomer
 * must beat once the buffer is full. The update methods overwrite or append one element and
 * restore the order by swapping neighbours, so they rely on the rest being sorted already; add and
 * swap by themselves do not keep that order.
 */
#include "Kernel/common/src/Clustering/IdxSimArr.h"

#include <vector>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Tensor/VecList.h"

esm_OutStream& vcr_IdxSim::write(esm_OutStream& outA) const {
  if (outA.text()) {
    outA.write("( ");
    outA.write(indexE);
    outA.write(", ");
    outA.write(simE);
    outA.write(") ");
  } else {
    outA.write(indexE);
    outA.write(simE);
  }
  return outA;
}

// Consumes the same marks in the same order as write emits them, so the two must change together.
esm_InStream& vcr_IdxSim::read(esm_InStream& inA) {
  if (inA.text()) inA.check("(");
  inA.read(indexE);
  if (inA.text()) inA.check(",");
  inA.read(simE);
  if (inA.text()) inA.check(")");
  return inA;
}

vcr_IdxSimArr& vcr_IdxSimArr::operator=(const vcr_IdxSimArr& arrA) {
  if (this == &arrA) return *this;
  Arr::size(arrA.sizeE, false);
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i] = arrA.arrPtrE[i];
  return *this;
}

void vcr_IdxSimArr::add(const vcr_IdxSim& elementA) {
  const int32 n = sizeE;
  if (n == Arr::allocatedSizeE) allocate(n > 0 ? 2 * n : 1);
  Arr::size(n + 1, true);
  arrPtrE[n] = elementA;
}

void vcr_IdxSimArr::allocate(int32 capacityA) {
  if (Arr::allocatedSizeE >= capacityA) return;
  const int32 n = sizeE;
  Arr::shrinkE = false;
  Arr::size(capacityA, true);
  // Growing the count raises the capacity; setting it back to n keeps the places, because shrinkE
  // was cleared first.
  Arr::size(n, true);
}

void vcr_IdxSimArr::swap(int32 iA, int32 jA) {
  if (iA < 0 || jA < 0 || iA >= sizeE || jA >= sizeE) {
    throw ert_RangeError("%s:\npositions %i and %i of %i elements",
                         "void vcr_IdxSimArr::swap( int32 iA, int32 jA )", iA, jA,
                         sizeE);
  }
  const vcr_IdxSim e = arrPtrE[iA];
  arrPtrE[iA] = arrPtrE[jA];
  arrPtrE[jA] = e;
}

int32 vcr_IdxSimArr::firstIndexEqual(int32 indexA) const {
  for (int32 i = 0; i < sizeE; ++i) {
    if (arrPtrE[i].indexE == indexA) return i;
  }
  return sizeE;
}

void vcr_IdxSimArr::moveBack(int32 iA) {
  // The strict comparison stops the element in front of equal similarities.
  while (iA + 1 < sizeE && arrPtrE[iA + 1].simE < arrPtrE[iA].simE) {
    swap(iA, iA + 1);
    ++iA;
  }
}

void vcr_IdxSimArr::moveFront(int32 iA) {
  while (iA > 0 && arrPtrE[iA - 1].simE > arrPtrE[iA].simE) {
    swapPrevious(iA);
    --iA;
  }
}

void vcr_IdxSimArr::fillUpdateBuf(const vcr_IdxSim& eA, int32 maxA) {
  if (sizeE < maxA) {
    // Appending first and moving front past strictly greater ones leaves a newcomer behind its
    // equals.
    add(eA);
    moveFront(sizeE - 1);
  } else if (sizeE > 0 && eA.simE > arrPtrE[0].simE) {
    // Overwriting position 0 drops the weakest. With 0.5, 0.7, 0.9 and a new 0.8, the array
    // becomes 0.8, 0.7, 0.9 and then 0.7, 0.8, 0.9.
    arrPtrE[0] = eA;
    moveBack(0);
  }
}

void vcr_IdxSimArr::testUpdateIncreasedSimBuf(const vcr_IdxSim& eA, int32 maxA) {
  // Written as a negated greater-than so that a NaN similarity is turned away too.
  if (sizeE == 0 || !(eA.simE > arrPtrE[0].simE)) return;
  const int32 i = firstIndexEqual(eA.indexE);
  if (i < sizeE) {
    arrPtrE[i] = eA;
    // Moving back alone restores the order only because the caller promises that the similarity
    // grew.
    moveBack(i);
  } else {
    fillUpdateBuf(eA, maxA);
  }
}

void vcr_IdxSimArr::testUpdateChangedSimBuf(const vcr_IdxSim& eA, int32 maxA) {
  if (sizeE == 0) return;
  const int32 i = firstIndexEqual(eA.indexE);
  if (i == sizeE) {
    if (eA.simE > arrPtrE[0].simE) fillUpdateBuf(eA, maxA);
    return;
  }
  const float old = arrPtrE[i].simE;
  if (eA.simE > old) {
    arrPtrE[i] = eA;
    // For the element at position 0 this compares with its own old value, so any drop there
    // removes it, even if it would still be the weakest.
    moveBack(i);
  } else if (eA.simE >= arrPtrE[0].simE) {
    arrPtrE[i] = eA;
    moveFront(i);
  } else {
    // Shifting the later elements down keeps the ascending order, which filling the gap with the
    // last one would not.
    for (int32 k = i; k + 1 < sizeE; ++k) arrPtrE[k] = arrPtrE[k + 1];
    Arr::size(sizeE - 1, true);
  }
}

vcr_IdxSim vcr_IdxSimArr::popBuf() {
  if (sizeE == 0) {
    throw ert_RangeError("%s:\nthe buffer is empty", "vcr_IdxSim vcr_IdxSimArr::popBuf()");
  }
  const vcr_IdxSim last = arrPtrE[sizeE - 1];
  Arr::size(sizeE - 1, true);
  return last;
}

esm_OutStream& vcr_IdxSimArr::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, false);
  if (outA.text()) {
    outA.write("{");
    esm_endl(outA);
    esm_ind(outA);
    outA.write("size = ");
  }
  outA.write(sizeE);
  if (outA.text()) outA.write(" ");
  for (int32 i = 0; i < sizeE; ++i) arrPtrE[i].write(outA);
  if (outA.text()) {
    esm_endl(outA);
    esm_uind(outA);
    outA.write("}");
    esm_endl(outA);
  }
  return outA;
}

esm_InStream& vcr_IdxSimArr::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, false);
  if (inA.text()) {
    inA.check("{");
    inA.check("size =");
  }
  int32 count = 0;
  inA.read(count);
  if (count < 0) {
    inA.parseError("esm_InStream& vcr_IdxSimArr::read( esm_InStream& inA ): "
                   "negative count %i",
                   count);
  }
  const std::vector<vcr_IdxSim> pairs = ets_readVecList<vcr_IdxSim>(
      inA, pid(), count, nullptr, nullptr, "pair", inA.text() ? "}" : nullptr);
  Arr::size(count, false);
  for (int32 i = 0; i < count; ++i) arrPtrE[i] = pairs[size_t(i)];
  return inA;
}
