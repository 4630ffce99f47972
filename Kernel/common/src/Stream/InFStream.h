#ifndef KERNEL_COMMON_SRC_STREAM_INFSTREAM_H_
#define KERNEL_COMMON_SRC_STREAM_INFSTREAM_H_

#include "Kernel/common/src/Runtime/TmplArr.h"
#include "Kernel/common/src/Runtime/TmplString.h"
#include "Kernel/common/src/Stream/InStream.h"

// Reads a file, or an open descriptor, through a window of at most 16384
// bytes that moves over the file as reading and seeking demand. The window
// never reaches beyond the end of the file, so the last window of a file of
// at least 16384 bytes is full-sized and ends exactly at the end.
class esm_InFStream : public esm_InStream {
 public:
  static constexpr int64 kWindowSize = 0x4000;

  esm_InFStream();
  esm_InFStream(const ert_String& nameA, esm_IOType kindA);
  esm_InFStream(const ert_TmplString<wchar_t>& nameA, esm_IOType kindA);
  esm_InFStream(long descriptorA, esm_IOType kindA);
  // A closed stream with the source's multibyte kind.
  esm_InFStream(const esm_InFStream& streamA);
  ~esm_InFStream() override;

  // Opening failures throw esm_NotFoundError, esm_AccessError,
  // esm_HandleError or esm_Error by the system error; the stream stays
  // closed.
  void open(const ert_String& nameA, esm_IOType kindA);
  void open(const ert_TmplString<wchar_t>& nameA, esm_IOType kindA);
  // A descriptor given to the stream is never closed by it.
  void open(long descriptorA, esm_IOType kindA);
  void close();

  bool _eof() const override;
  uint8 _get() override;
  uint8 _peek() override;
  void _putBack(uint8 byteA) override;
  int64 _read(void* bufA, int64 sizeA) override;
  int64 _peek(void* bufA, int64 sizeA) override;
  bool open() const override { return descriptorE != -1; }
  const char* file() const override;
  const char* fileDir() const override;
  long handle() const override { return descriptorE; }
  int64 seekg(int64 indexA, int32 seekTypeA) override {
    return seek(indexA, seekTypeA);
  }
  int64 tellg() override { return windowStartE + windowIndexE; }
  virtual esm_InFStream& operator=(const esm_InFStream& streamA);

  // Length of the file; for a descriptor asked from the system each time
  // (-1 when it cannot seek).
  int64 length() const;
  // seekTypeA: 0 from the start, 1 from the read position, 2 from the end.
  // A negative target becomes 0; a target beyond the end is allowed.
  int64 seek(int64 indexA, int32 seekTypeA);

  // The file stretch currently held.
  int64 windowStart() const { return windowStartE; }
  int64 windowSize() const { return windowE.size(); }

 private:
  bool setBuffer(int64 positionA, int64 indexA, int64 sizeA);
  void emptyWindow();

  ert_String fileE;
  ert_String fileDirE;
  ert_TmplArr<unsigned char> windowE;
  int64 windowStartE;
  int64 windowIndexE;
  int64 fileLengthE;
  int32 descriptorE;
  bool ownDescriptorE;
};

#endif  // KERNEL_COMMON_SRC_STREAM_INFSTREAM_H_
