/*
 * Implements the queue as a ring over slotsE: readE marks the oldest carrier, writeE the next slot
 * to fill, and both move on modulo the number of slots. in() ends in inProcess(), which stores the
 * carrier found in dcrE, and out() ends in outProcess(), which moves the oldest one to outE. Equal
 * indices mean empty, so one slot stays unused when the queue is full. Assigning and reading
 * refill the queue through in() instead of copying slots.
 */
#include "Kernel/common/src/processing_modules/DataChannel.h"

#include "Kernel/common/src/Runtime/Error.h"

epi_DataChannel::epi_DataChannel() {}

epi_DataChannel::epi_DataChannel(int32 sizeA) { maxBufferSize(sizeA); }

// The bases start in their default state and the content comes through operator=, which relies on
// the member initialisers for a valid empty queue to free.
epi_DataChannel::epi_DataChannel(const epi_DataChannel& channelA)
    : ert_RefCounter(), ebs_Stored() {
  operator=(channelA);
}

epi_DataChannel::epi_DataChannel(const ebs_Object& objectA) {
  operator=(objectA);
}

epi_DataChannel& epi_DataChannel::operator=(const epi_DataChannel& channelA) {
  // Without this test free() would drop the very carriers that are to be copied.
  if (this == &channelA) return *this;
  free();
  maxBufferSize(channelA.maxBufferSize());
  const int32 count = channelA.bufferSize();
  // channelA[i] shares its entries, but free() has cleared suppressCopyE, so inProcess() makes a
  // real copy. The module part follows last, so channelA's settings do not act on these calls.
  for (int32 i = 0; i < count; ++i) in(epi_CommonDCR(channelA[i]));
  epi_Module::operator=(static_cast<const epi_Module&>(channelA));
  return *this;
}

void epi_DataChannel::free() {
  epi_Module::free();
  slotsE.clear();
  readE = writeE = 0;
  suppressCopyE = false;
}

int32 epi_DataChannel::maxBufferSize() const {
  return slotsE.empty() ? 0 : static_cast<int32>(slotsE.size()) - 1;
}

int32 epi_DataChannel::bufferSize() const {
  if (slotsE.empty()) return 0;
  const int32 n = static_cast<int32>(slotsE.size());
  // Adding n keeps the difference from going negative once writeE has wrapped: with n = 4, readE =
  // 3 and writeE = 1 it gives (1 - 3 + 4) % 4 = 2.
  return (writeE - readE + n) % n;
}

void epi_DataChannel::maxBufferSize(int32 sizeA) {
  if (sizeA < 0) {
    throw ert_Error(
        "void epi_DataChannel::maxBufferSize( int32 sizeA ): sizeA = %i < 0",
        sizeA);
  }
  // A channel without slots already reports 0, so asking for 0 leaves it without any.
  if (sizeA == maxBufferSize()) return;
  // The new slots are made before a member changes, so a failed allocation keeps the old queue.
  std::vector<epi_CommonDCR> slots(static_cast<size_t>(sizeA) + 1);
  slotsE.swap(slots);
  readE = writeE = 0;
}

void epi_DataChannel::inProcess() const {
  // Also stops a channel without slots, where the index and the modulo below would be invalid.
  if (bufferFull()) return;
  epi_CommonDCR& target = slotsE[writeE];
  if (suppressCopyE) {
    target = dcrE;
    // The slot now holds the entry set, so the channel lets go of its own handle on it.
    dcrE.free();
  } else {
    // A slot that clear() left with an old carrier starts empty, so none of
    // that carrier's entries slip into the new one.
    target.free();
    target.copy(dcrE);
  }
  writeE = (writeE + 1) % static_cast<int32>(slotsE.size());
}

void epi_DataChannel::outProcess() const {
  // On an empty queue outE keeps the entries of the last carrier handed out; only this flag tells
  // the caller that there is nothing new.
  outE.ready(false);
  if (bufferEmpty()) return;
  epi_CommonDCR& source = slotsE[readE];
  outE = source;
  outE.ready(true);
  // outE still holds the entries; the slot gives up its share so that it does not keep them alive.
  source.free();
  readE = (readE + 1) % static_cast<int32>(slotsE.size());
}

epi_CommonDCR epi_DataChannel::operator[](int32 indexA) const {
  const int32 count = bufferSize();
  if (indexA < 0 || indexA >= count) {
    throw ert_RangeError(
        "epi_CommonDCR epi_DataChannel::operator[]( int32 indexA ) const: "
        "indexA = '%i' is out of range [0,%i]",
        indexA, count - 1);
  }
  return epi_CommonDCR(slotsE[slot(indexA)]);
}

esm_OutStream& epi_DataChannel::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  const int32 count = bufferSize();
  if (outA.text()) {
    outA.write("max buffer size = ");
    outA.write(maxBufferSize());
    outA.write("\nbuffer size =     ");
    outA.write(count);
    outA.write("\nsuppress copy =   ");
    outA.write(suppressCopyE);
    outA.write("\n");
  } else {
    outA.write(maxBufferSize());
    outA.write(count);
    outA.write(suppressCopyE);
  }
  for (int32 i = 0; i < count; ++i) slotsE[slot(i)].write(outA);
  return outA;
}

esm_InStream& epi_DataChannel::readData(esm_InStream& inA) {
  readModuleHeader(inA);
  int32 maximum = 0;
  int32 count = 0;
  bool suppress = false;
  if (inA.text()) inA.check("max buffer size =");
  inA.read(maximum);
  if (inA.text()) inA.check("buffer size =");
  inA.read(count);
  if (inA.text()) inA.check("suppress copy =");
  inA.read(suppress);
  // Each slot is a carrier made at once: a stored maximum is checked before
  // any is made, as is a count that could never have been buffered.
  if (maximum < 0 || maximum > kMaxStoredBufferSize) {
    inA.parseError(
        "esm_InStream& epi_DataChannel::read( esm_InStream& inA ): max buffer "
        "size %i is outside [0,%i]",
        maximum, kMaxStoredBufferSize);
  }
  if (count < 0 || count > maximum) {
    inA.parseError(
        "esm_InStream& epi_DataChannel::read( esm_InStream& inA ): buffer size "
        "%i is outside [0,%i]",
        count, maximum);
  }
  // Reading into a local list first means that a carrier that fails to parse leaves queue and flag
  // as they were.
  std::vector<epi_CommonDCR> carriers(static_cast<size_t>(count));
  for (epi_CommonDCR& carrier : carriers) carrier.read(inA);
  // Set before the calls of in(), so with the flag on the carriers are taken over without another
  // copy.
  suppressCopyE = suppress;
  maxBufferSize(maximum);
  for (const epi_CommonDCR& carrier : carriers) in(carrier);
  return inA;
}
