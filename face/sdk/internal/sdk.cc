/*
 * Starts the kernel once per process behind a flag that the load gate reads, and supplies the
 * malloc-backed buffers and the fatal exit.
 */
#include "face/sdk/internal/sdk.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "Kernel/common/src/Toolkit/Init.h"
#include "base/logging.h"
#include "base/once.h"

namespace brambeth_vision_face_sdk {

namespace {

std::atomic<uint32_t> once{0};
std::atomic<bool> initialized{false};

}  // namespace

void InternalInitializer() {
  SdkGuard([] { vtk_init(); });
  // Stored only after vtk_init has returned. The release store pairs with the acquire load in
  // SdkIsInitialized, so a thread that reads true also sees the start-up's writes.
  initialized.store(true, std::memory_order_release);
}

void InitSdk() { ZandroOnceInit(&once, InternalInitializer); }

bool SdkIsInitialized() {
  return initialized.load(std::memory_order_acquire);
}

void* MemAlloc(int size) {
  if (size < 0) return nullptr;
  return std::malloc(static_cast<size_t>(size));
}

void MemFree(void* p) { std::free(p); }

void RequireSdkInitialized() {
  if (!SdkIsInitialized()) {
    SdkFatal("SDK was not initialized! Call 'InitSdk' once.");
  }
}

void SdkFatal(const std::string& text) {
  LOG(FATAL) << text;
  std::abort();  // not reached: a fatal log ends the process
}

}  // namespace brambeth_vision_face_sdk
