#ifndef KERNEL_COMMON_SRC_PREIMAGE_CHECKSUMMED_H_
#define KERNEL_COMMON_SRC_PREIMAGE_CHECKSUMMED_H_

#include <vector>

#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/InMemStream.h"
#include "Kernel/common/src/Stream/InStream.h"
#include "Kernel/common/src/Stream/OutMemStream.h"
#include "Kernel/common/src/Stream/OutStream.h"

// The binary form of the compressed crops: an int32 byte count n, n bytes
// of a binary object stream holding the fields, and the uint32 sum of those
// bytes. writeFieldsA(stream) writes the fields.
template <class WriteFn>
void vpi_writeChecksummed(esm_OutStream& outA, WriteFn writeFieldsA) {
  esm_OutMemStream block(esm_IO_BINARY);
  writeFieldsA(block);
  const int64 size = block.size();
  const unsigned char* bytes = block.memPtr();
  uint32 sum = 0;
  for (int64 i = 0; i < size; ++i) sum += bytes[i];
  outA.write(static_cast<int32>(size));
  outA._write(bytes, size);
  outA.write(sum);
}

// Reads that form: the count is never trusted with one allocation (the
// block grows as its bytes arrive), a block or checksum cut short is a
// parse error and a sum that differs throws "<signatureA>:\nchecksum test
// failed"; then readFieldsA(stream) reads the fields from the block.
template <class ReadFn>
void vpi_readChecksummed(esm_InStream& inA, const char* signatureA,
                         ReadFn readFieldsA) {
  const size_t kChunk = 65536;
  int32 size = 0;
  inA.read(size);
  if (size < 0) inA.parseError("%s: negative block size %i", signatureA, size);
  std::vector<unsigned char> block;
  while (block.size() < size_t(size)) {
    const size_t have = block.size();
    const size_t step = size - have < kChunk ? size - have : kChunk;
    block.resize(have + step);
    if (inA._read(block.data() + have, int64(step)) != int64(step)) {
      inA.parseError("%s: stored data ends inside the %i-byte block",
                     signatureA, size);
    }
  }
  if (inA._eof()) {
    inA.parseError("%s: stored data ends before the checksum", signatureA);
  }
  uint32 stored = 0;
  inA.read(stored);
  uint32 sum = 0;
  for (unsigned char byte : block) sum += byte;
  if (sum != stored) throw ert_Error("%s:\nchecksum test failed", signatureA);
  esm_InMemStream in(
      block.empty() ? static_cast<const void*>("") : block.data(), size,
      esm_IO_BINARY);
  readFieldsA(in);
}

#endif  // KERNEL_COMMON_SRC_PREIMAGE_CHECKSUMMED_H_
