/*
 * Keeps written bytes in memory, either in blocks it adds as needed or in one fixed block of the
 * caller's. blockE, blockSizeE and indexE describe the block being filled; a non-null blockE with
 * an empty ownBlocksE marks the caller's block, where running out of room throws. A further block
 * is added only when the last one is full, and size(), getData() and the merging depend on that.
 * memPtr() joins several blocks into one, which makes block pointers fetched earlier invalid.
 */
#include "Kernel/common/src/Stream/OutMemStream.h"

#include <algorithm>
#include <cstring>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/Error.h"

esm_OutMemStream::esm_OutMemStream()
    : blockE(nullptr), blockSizeE(0), indexE(0) {}

esm_OutMemStream::esm_OutMemStream(esm_IOType kindA) : esm_OutMemStream() {
  open(kindA);
}

esm_OutMemStream::esm_OutMemStream(void* blockA, int64 sizeA, esm_IOType kindA)
    : esm_OutMemStream() {
  open(blockA, sizeA, kindA);
}

// Takes over the base class state but no bytes and no block, so the copy starts closed.
esm_OutMemStream::esm_OutMemStream(const esm_OutMemStream& streamA)
    : esm_OutMemStream() {
  esm_OutStream::operator=(streamA);
}

esm_OutMemStream::~esm_OutMemStream() { close(); }

esm_OutMemStream& esm_OutMemStream::operator=(const esm_OutMemStream& streamA) {
  esm_OutStream::operator=(streamA);
  return *this;
}

void esm_OutMemStream::addBlock(int32 sizeA) {
  ert_TmplArr<unsigned char>& block = ownBlocksE.add().valueE;
  block.size(sizeA, false);
  // Points into memory that the list owns; only the list releases it.
  blockE = block.arrPtrE;
  blockSizeE = sizeA;
  indexE = 0;
}

bool esm_OutMemStream::open(esm_IOType kindA) {
  close();
  addBlock(kBlockSize);
  esm_OutStream::open(kindA);
  return true;
}

bool esm_OutMemStream::open(void* blockA, int64 sizeA, esm_IOType kindA) {
  close();
  // Null with size 0 passes and leaves blockE null, which the write calls treat as closed. The
  // earlier contents are already gone when this throws.
  if (blockA == nullptr && sizeA != 0) {
    throw ert_Error(
        "bool esm_OutMemStream::open( void* blockA, int64 sizeA, esm_IOType "
        "ioTypeA ): blockA is NULL");
  }
  blockE = static_cast<uint8*>(blockA);
  blockSizeE = sizeA < 0 ? 0 : sizeA;
  indexE = 0;
  esm_OutStream::open(kindA);
  return true;
}

void esm_OutMemStream::close() {
  blockE = nullptr;
  blockSizeE = 0;
  indexE = 0;
  // Frees own blocks only; a caller's block is merely forgotten.
  ownBlocksE.free();
}

void esm_OutMemStream::throwClosed(bool putA) const {
  if (putA) {
    throw ert_Error("bool esm_OutMemStream::_put( uint8 byteA ): stream is closed");
  }
  throw ert_Error(
      "int64 esm_OutMemStream::_write( const void* bufA, int64 sizeA ): "
      "stream is closed");
}

bool esm_OutMemStream::_put(uint8 byteA) {
  if (blockE != nullptr && indexE < blockSizeE) {
    blockE[indexE++] = byteA;
    return true;
  }
  if (blockE == nullptr) throwClosed(true);
  // With no own blocks the full block is the caller's, and it cannot grow.
  if (ownBlocksE.size() == 0) {
    throw esm_BoundsError(
        "bool esm_OutMemStream::_put( uint8 byteA ): attempt to write beyond "
        "end of stream");
  }
  addBlock(kBlockSize);
  blockE[indexE++] = byteA;
  return true;
}

int64 esm_OutMemStream::_write(const void* bufA, int64 sizeA) {
  const uint8* in = static_cast<const uint8*>(bufA);
  if (sizeA <= 0) return 0;
  if (blockE != nullptr && sizeA <= blockSizeE - indexE) {
    std::memcpy(blockE + indexE, in, sizeA);
    indexE += sizeA;
    return sizeA;
  }
  if (blockE == nullptr) throwClosed(false);
  int64 taken = 0;
  // Each pass fills the room left and then adds a block: 10000 bytes into a fresh stream go as
  // 4096, 4096 and 1808. With a caller's block, the part that fits is stored before the error.
  for (;;) {
    int64 n = std::min(sizeA - taken, blockSizeE - indexE);
    if (n > 0) {
      std::memcpy(blockE + indexE, in + taken, n);
      indexE += n;
      taken += n;
    }
    if (taken == sizeA) return taken;
    if (ownBlocksE.size() == 0) {
      throw esm_BoundsError(
          "int64 esm_OutMemStream::_write( const void* bufA, int64 sizeA ): "
          "attempt to write beyond end of stream");
    }
    addBlock(kBlockSize);
  }
}

int64 esm_OutMemStream::seekp(int64, int32) {
  throw ert_NotImplementedError(
      "int64 esm_OutMemStream::seekp( int64, int32 ): the function is not "
      "available for output memory stream");
}

int64 esm_OutMemStream::size() const {
  int32 n = ownBlocksE.size();
  if (n == 0) return indexE;
  int64 total = indexE;
  // Blocks before the last are full, so their capacity is their content; the last one counts by
  // indexE.
  for (int32 i = 0; i + 1 < n; ++i) total += ownBlocksE[i].size();
  return total;
}

int32 esm_OutMemStream::blocks() const {
  if (size() == 0) return 0;
  return ownBlocksE.size() > 0 ? ownBlocksE.size() : 1;
}

int64 esm_OutMemStream::blockSize(int32 iA) const {
  // With several blocks this is the capacity, even for the last one, so its used part has to be
  // worked out from size(). A single block reports the bytes written.
  if (ownBlocksE.size() > 1) return ownBlocksE[iA].size();
  return size();
}

const unsigned char* esm_OutMemStream::blockPtr(int32 iA) const {
  if (ownBlocksE.size() > 0) return ownBlocksE[iA].arrPtrE;
  return blockE;
}

void esm_OutMemStream::compactInternalMemory() {
  int32 n = ownBlocksE.size();
  if (n < 2) return;
  int64 total = 0;
  int64 before = 0;
  for (int32 i = 0; i < n; ++i) {
    total += ownBlocksE[i].size();
    if (i + 1 < n) before += ownBlocksE[i].size();
  }
  // The last block starts after all the others, so two blocks of 4096 with indexE 904 give index
  // 5000 in a merged block of 8192.
  int64 index = indexE + before;
  // Appended behind the old blocks, while n still counts only those. Removing the front block n
  // times therefore leaves just this one, and the reference must stay valid through the removals.
  ert_TmplArr<unsigned char>& merged = ownBlocksE.add().valueE;
  merged.size(static_cast<int32>(total), false);
  int64 offset = 0;
  for (int32 i = 0; i < n; ++i) {
    const ert_TmplArr<unsigned char>& block = ownBlocksE[0];
    // Copies whole capacities; the unused tail of the last block becomes spare room for later
    // writes.
    std::memcpy(merged.arrPtrE + offset, block.arrPtrE, block.size());
    offset += block.size();
    ownBlocksE.remove(0);
  }
  blockE = merged.arrPtrE;
  blockSizeE = total;
  indexE = index;
}

const unsigned char* esm_OutMemStream::memPtr() {
  compactInternalMemory();
  return blockE;
}

int64 esm_OutMemStream::getData(unsigned char* targetA, int64 nA) const {
  // A negative request becomes 0, and one beyond the contents is cut to size().
  int64 count = std::max<int64>(0, std::min(nA, size()));
  int32 n = ownBlocksE.size();
  if (n == 0) {
    if (count > 0) std::memcpy(targetA, blockE, count);
    return count;
  }
  int64 copied = 0;
  for (int32 i = 0; i < n && copied < count; ++i) {
    // The limit by count keeps the unwritten tail of the last block out of the copy.
    int64 part = std::min<int64>(ownBlocksE[i].size(), count - copied);
    std::memcpy(targetA + copied, ownBlocksE[i].arrPtrE, part);
    copied += part;
  }
  return copied;
}
