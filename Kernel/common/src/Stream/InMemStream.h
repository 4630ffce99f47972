#ifndef KERNEL_COMMON_SRC_STREAM_INMEMSTREAM_H_
#define KERNEL_COMMON_SRC_STREAM_INMEMSTREAM_H_

#include "Kernel/common/src/Stream/InStream.h"

// Reads a memory block that the caller owns; the block must stay valid and
// unchanged while the stream reads it, and is never freed by the stream.
class esm_InMemStream : public esm_InStream {
 public:
  esm_InMemStream();
  esm_InMemStream(const void* blockA, int64 sizeA, esm_IOType kindA);
  // A closed stream with the source's multibyte kind.
  esm_InMemStream(const esm_InMemStream& streamA);
  ~esm_InMemStream() override;

  // A null block throws ert_Error.
  bool open(const void* blockA, int64 sizeA, esm_IOType kindA);
  void close();

  bool _eof() const override { return positionE >= sizeE; }
  uint8 _get() override;
  uint8 _peek() override;
  void _putBack(uint8 byteA) override;
  int64 _read(void* bufA, int64 sizeA) override;
  int64 _peek(void* bufA, int64 sizeA) override;
  bool open() const override { return blockE != nullptr; }
  // A negative target becomes 0; there is no upper bound.
  int64 seekg(int64 indexA, int32 seekTypeA) override;
  int64 tellg() override { return positionE; }
  int64 seek(int64 indexA, int32 seekTypeA) { return seekg(indexA, seekTypeA); }
  virtual esm_InMemStream& operator=(const esm_InMemStream& streamA);

 private:
  const uint8* blockE;
  int64 sizeE;
  int64 positionE;
};

#endif  // KERNEL_COMMON_SRC_STREAM_INMEMSTREAM_H_
