#ifndef KERNEL_COMMON_SRC_STREAM_OUTMEMSTREAM_H_
#define KERNEL_COMMON_SRC_STREAM_OUTMEMSTREAM_H_

#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/TmplList.h"
#include "Kernel/common/src/Stream/OutStream.h"

// Writes into a block the caller provides (with a hard end) or into memory
// of its own that grows in blocks of 4096 bytes; written bytes never move
// while writing and are copied into one block only when asked for
// contiguously (memPtr).
class esm_OutMemStream : public esm_OutStream {
 public:
  static constexpr int32 kBlockSize = 4096;

  esm_OutMemStream();
  explicit esm_OutMemStream(esm_IOType kindA);
  esm_OutMemStream(void* blockA, int64 sizeA, esm_IOType kindA);
  // A closed stream with the source's multibyte kind.
  esm_OutMemStream(const esm_OutMemStream& streamA);
  ~esm_OutMemStream() override;

  // Growing own memory.
  bool open(esm_IOType kindA);
  // The caller's block; writes beyond its end throw esm_BoundsError after
  // the part that fits has been written. A null block with a size other
  // than 0 throws ert_Error; a null block of size 0 leaves the stream closed.
  bool open(void* blockA, int64 sizeA, esm_IOType kindA);
  // Frees own memory; a caller's block is never freed.
  void close();

  bool _put(uint8 byteA) override;
  int64 _write(const void* bufA, int64 sizeA) override;
  int64 _write(const void* bufA, int64 typeSizeA, int64 countA) override {
    return _write(bufA, typeSizeA * countA);
  }
  bool open() const override { return blockE != nullptr; }
  // Always throws ert_NotImplementedError.
  int64 seekp(int64 indexA, int32 seekTypeA) override;
  int64 tellp() override { return size(); }
  virtual esm_OutMemStream& operator=(const esm_OutMemStream& streamA);

  // Bytes written.
  int64 size() const;
  // The written bytes as one block (own blocks are compacted first); valid
  // until the next write or close.
  const unsigned char* memPtr();
  // 0 when nothing was written; else the own blocks, or 1 for a caller's.
  int32 blocks() const;
  // With several own blocks the allocated size of block iA; else size().
  int64 blockSize(int32 iA) const;
  const unsigned char* blockPtr(int32 iA) const;
  // Copies the first min(nA, size()) bytes; returns the count.
  int64 getData(unsigned char* targetA, int64 nA) const;

 private:
  void addBlock(int32 sizeA);
  void compactInternalMemory();
  [[noreturn]] void throwClosed(bool putA) const;

  uint8* blockE;
  int64 blockSizeE;
  int64 indexE;
  ert_TmplList<ert_TmplArr<unsigned char> > ownBlocksE;
};

#endif  // KERNEL_COMMON_SRC_STREAM_OUTMEMSTREAM_H_
