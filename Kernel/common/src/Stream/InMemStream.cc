/*
 * Serves bytes from a caller's memory block by moving a position through it. Opening attaches the
 * block before the base class opens, because recognising the kind already reads through the
 * functions here. Reads at the end give 0 or a short count and leave the position alone, while
 * _get() and the single-byte _peek() throw once the stream is closed.
 */
#include "Kernel/common/src/Stream/InMemStream.h"

#include <algorithm>
#include <cstring>

#include "Kernel/common/src/Runtime/Error.h"

esm_InMemStream::esm_InMemStream()
    : blockE(nullptr), sizeE(0), positionE(0) {}

esm_InMemStream::esm_InMemStream(const void* blockA, int64 sizeA,
                                 esm_IOType kindA)
    : esm_InMemStream() {
  open(blockA, sizeA, kindA);
}

esm_InMemStream::esm_InMemStream(const esm_InMemStream& streamA)
    : esm_InMemStream() {
  esm_InStream::operator=(streamA);
}

esm_InMemStream::~esm_InMemStream() { close(); }

esm_InMemStream& esm_InMemStream::operator=(const esm_InMemStream& streamA) {
  esm_InStream::operator=(streamA);
  return *this;
}

bool esm_InMemStream::open(const void* blockA, int64 sizeA, esm_IOType kindA) {
  close();
  // The old block is already detached at this point, so a rejected null leaves the stream closed.
  if (blockA == nullptr) {
    throw ert_Error(
        "bool esm_InMemStream::open( const void* blockA, int64 sizeA, "
        "esm_IOType ioTypeA  ): blockA is NULL");
  }
  blockE = static_cast<const uint8*>(blockA);
  sizeE = sizeA < 0 ? 0 : sizeA;
  positionE = 0;
  esm_InStream::open(kindA);
  return true;
}

void esm_InMemStream::close() {
  blockE = nullptr;
  sizeE = 0;
  positionE = 0;
}

uint8 esm_InMemStream::_get() {
  if (blockE == nullptr) {
    throw ert_Error("uint8 esm_InMemStream::_get(): stream is closed");
  }
  if (positionE >= sizeE) return 0;
  return blockE[positionE++];
}

uint8 esm_InMemStream::_peek() {
  if (blockE == nullptr) {
    throw ert_Error("uint8 esm_InMemStream::_peek(): stream is closed");
  }
  return positionE < sizeE ? blockE[positionE] : 0;
}

void esm_InMemStream::_putBack(uint8) { seekg(-1, 1); }

int64 esm_InMemStream::_peek(void* bufA, int64 sizeA) {
  // After a seek beyond the end the difference is negative and max() turns it into 0: size 10 and
  // position 12 give n = 0, so nothing is copied.
  int64 n = std::max<int64>(0, std::min(sizeA, sizeE - positionE));
  if (n > 0) std::memcpy(bufA, blockE + positionE, n);
  return n;
}

int64 esm_InMemStream::_read(void* bufA, int64 sizeA) {
  int64 n = _peek(bufA, sizeA);
  positionE += n;
  return n;
}

int64 esm_InMemStream::seekg(int64 indexA, int32 seekTypeA) {
  int64 base = seekTypeA == 2 ? sizeE : seekTypeA == 1 ? positionE : 0;
  positionE = std::max<int64>(0, base + indexA);
  return positionE;
}
