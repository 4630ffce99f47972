#ifndef KERNEL_COMMON_SRC_STREAM_INSTREAMREF_H_
#define KERNEL_COMMON_SRC_STREAM_INSTREAMREF_H_

#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Stream/InStream.h"

// Forwards to a shared stream that it creates on first use: a text file
// stream on its standard handle. Without a handle (1, the constructor's
// value) every forwarded operation throws esm_Error.
class esm_InStreamRef : public esm_InStream {
 public:
  static constexpr int32 kNoHandle = 1;

  esm_InStreamRef();
  // Shares the source's attached stream and copies its handle.
  esm_InStreamRef(const esm_InStreamRef& refA);
  ~esm_InStreamRef() override;
  virtual esm_InStreamRef& operator=(const esm_InStreamRef& refA);

  bool _eof() const override;
  uint8 _get() override;
  uint8 _peek() override;
  void _putBack(uint8 byteA) override;
  int64 _read(void* bufA, int64 sizeA) override;
  int64 _peek(void* bufA, int64 sizeA) override;
  bool open() const override;
  int64 seekg(int64 indexA, int32 seekTypeA) override;
  int64 tellg() override;

  int32 standardHandle() const { return handleE; }
  // The stream attached on first use reads text, so typed reads take the
  // text form from the very first one (the first forwarded read would only
  // attach it after the typed read had chosen its form).
  void standardHandle(int32 handleA) {
    handleE = handleA;
    if (handleA != kNoHandle && streamE.isNull()) {
      esm_InStream::open(esm_IO_ASCII);
    }
  }

 private:
  void autoInit(const char* functionA);

  ert_TmplPtr<esm_InStream> streamE;
  int32 handleE;
};

#endif  // KERNEL_COMMON_SRC_STREAM_INSTREAMREF_H_
