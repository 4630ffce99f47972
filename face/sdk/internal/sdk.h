// The face SDK's start-up and its failure convention: InitSdk starts the
// kernel once (any thread, any number of callers); every later load of
// kernel objects passes the gate first. A kernel error met by an SDK
// operation ends the process with a fatal log of the error's message.

#ifndef FACE_SDK_INTERNAL_SDK_H_
#define FACE_SDK_INTERNAL_SDK_H_

#include <string>

#include "Kernel/common/src/Runtime/Error.h"

namespace brambeth_vision_face_sdk {

// Once per process; concurrent callers return when the first has finished.
void InitSdk();
// What InitSdk runs: the kernel's start, then the initialised flag.
void InternalInitializer();
bool SdkIsInitialized();

// Buffers handed to callers; null for a negative size (or one the platform
// cannot hold), without calling the allocator.
void* MemAlloc(int size);
void MemFree(void* p);

// The gate before every load of kernel objects from a file or a buffer:
// ends the process with "SDK was not initialized! Call 'InitSdk' once."
// when InitSdk has not finished.
void RequireSdkInitialized();

// Ends the process with a fatal log of the text.
[[noreturn]] void SdkFatal(const std::string& text);

// Runs fn; a kernel error it throws ends the process with a fatal log of
// the error's message, unchanged.
template <class F>
auto SdkGuard(F fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const ert_Error& error) {
    SdkFatal(error.text());
  }
}

}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_SDK_H_
