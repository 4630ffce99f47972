#ifndef KERNEL_COMMON_SRC_STREAM_OUTFSTREAM_H_
#define KERNEL_COMMON_SRC_STREAM_OUTFSTREAM_H_

#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/TmplString.h"
#include "Kernel/common/src/Stream/OutStream.h"

// Writes a file, or an open descriptor, through a buffer of 16384 bytes.
// Files are created with the permission bits 0600. A flush or close that
// cannot hand every buffered byte to the system throws esm_Error; the
// destructor, which must not throw, reports such a failure as a warning.
class esm_OutFStream : public esm_OutStream {
 public:
  static constexpr int64 kBufferSize = 0x4000;

  esm_OutFStream();
  // Open with truncation.
  esm_OutFStream(const ert_String& nameA, esm_IOType kindA);
  esm_OutFStream(const ert_TmplString<wchar_t>& nameA, esm_IOType kindA);
  esm_OutFStream(long descriptorA, esm_IOType kindA);
  // A closed stream with the source's multibyte kind.
  esm_OutFStream(const esm_OutFStream& streamA);
  ~esm_OutFStream() override;

  // Without truncation the stream overwrites the file from its first byte
  // and leaves any longer rest in place. Failures throw esm_NotFoundError,
  // esm_AccessError, esm_HandleError or esm_Error by the system error.
  void open(const ert_String& nameA, esm_IOType kindA, bool truncateA = true);
  void open(const ert_TmplString<wchar_t>& nameA, esm_IOType kindA,
            bool truncateA = true);
  // A descriptor given to the stream is never closed by it.
  void open(long descriptorA, esm_IOType kindA);
  // Flushes and closes; a failed flush or close throws esm_Error after the
  // stream has been closed.
  void close();

  void sync() override;
  bool _put(uint8 byteA) override;
  int64 _write(const void* bufA, int64 sizeA) override;
  int64 _write(const void* bufA, int64 typeSizeA, int64 countA) override {
    return _write(bufA, typeSizeA * countA);
  }
  bool open() const override { return descriptorE != -1; }
  const char* file() const override;
  const char* fileDir() const override;
  long handle() const override { return descriptorE; }
  int64 seekp(int64 indexA, int32 seekTypeA) override {
    return seek(indexA, seekTypeA);
  }
  int64 tellp() override { return tell(); }
  virtual esm_OutFStream& operator=(const esm_OutFStream& streamA);

  // Binary kinds only; the text kind throws ert_NotImplementedError.
  int64 tell();
  int64 length();
  // A position below 0 or beyond the known length throws esm_BoundsError.
  int64 seek(int64 indexA, int32 seekTypeA);

 private:
  // Hands the buffered bytes to the system; throws esm_Error when not all
  // of them could be written.
  int64 flushBuffer();
  void setBuffer(int64 indexA);
  void checkBinary(const char* signatureA) const;

  ert_String fileE;
  ert_String fileDirE;
  ert_TmplArr<unsigned char> bufferE;
  int64 knownLengthE;
  int64 bufferStartE;
  int64 bufferFillE;
  int32 descriptorE;
  bool ownDescriptorE;
};

#endif  // KERNEL_COMMON_SRC_STREAM_OUTFSTREAM_H_
