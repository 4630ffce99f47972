#ifndef KERNEL_COMMON_SRC_STREAM_OUTSTREAMREF_H_
#define KERNEL_COMMON_SRC_STREAM_OUTSTREAMREF_H_

#include "Kernel/common/src/Runtime/TmplPtr.h"
#include "Kernel/common/src/Stream/OutStream.h"

// Forwards to a shared stream that it creates on first use: a buffered text
// file stream on its standard handle (1 output, 2 error). Without a handle
// (3, the constructor's value) every forwarded operation throws esm_Error.
// The reference keeps its own indentation; only raw bytes are forwarded.
class esm_OutStreamRef : public esm_OutStream {
 public:
  static constexpr int32 kNoHandle = 3;

  esm_OutStreamRef();
  // Shares the source's attached stream and copies its handle.
  esm_OutStreamRef(const esm_OutStreamRef& refA);
  ~esm_OutStreamRef() override;
  virtual esm_OutStreamRef& operator=(const esm_OutStreamRef& refA);

  void sync() override;
  bool _put(uint8 byteA) override;
  int64 _write(const void* bufA, int64 sizeA) override;
  int64 _write(const void* bufA, int64 typeSizeA, int64 countA) override;
  bool open() const override;
  const char* file() const override;
  const char* fileDir() const override;
  int64 seekp(int64 indexA, int32 seekTypeA) override;
  int64 tellp() override;

  int32 standardHandle() const { return handleE; }
  void standardHandle(int32 handleA) { handleE = handleA; }

 private:
  void autoInit(const char* functionA);

  ert_TmplPtr<esm_OutStream> streamE;
  int32 handleE;
};

#endif  // KERNEL_COMMON_SRC_STREAM_OUTSTREAMREF_H_
