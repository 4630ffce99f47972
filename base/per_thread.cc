#include "base/per_thread.h"

#include <pthread.h>

#include <cstring>

#include "absl/base/const_init.h"
#include "absl/base/internal/low_level_alloc.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/spinlock.h"
#include "base/once.h"

#if defined(__SANITIZE_THREAD__)
// The low-level allocator is not instrumented: make the hand-over of a freed
// block to its next owner visible to the thread sanitizer.
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define OW_TSAN_HANDOVER 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define OW_LSAN_ROOTS 1
#endif

using absl::base_internal::LowLevelAlloc;
using absl::base_internal::SpinLock;
using absl::base_internal::SpinLockHolder;

PerThread::CacheEntry PerThread::per_thread_cache[kCacheBuckets * kCacheWays];

namespace {

constexpr uintptr_t kFreePage = 0;
constexpr uintptr_t kBusyPage = 1;
constexpr size_t kBlockBytes = PerThread::kPerThreadSlots * sizeof(void*);

// Guards next_free_key and the destructor table.
ABSL_CONST_INIT SpinLock mu(absl::kConstInit,
                            absl::base_internal::SCHEDULE_KERNEL_ONLY);
int next_free_key = 1;
PerThread::Destructor destructors[PerThread::kPerThreadSlots];

pthread_key_t per_thread_key = 0;
std::atomic<uint32_t> per_thread_key_once{0};

// Slot 0 is never handed out as a key; it names the thread that owns the
// block, so a cache hit can tell the caller's block from another thread's.
void* OwnerTag() { return reinterpret_cast<void*>(pthread_self()); }

void* BlockOwner(void** block) {
  return __atomic_load_n(&block[0], __ATOMIC_RELAXED);
}

void CreateThreadKey() {
  // Key 0 reads as "not created", so a key of 0 is dropped and replaced.
  while (per_thread_key == 0) {
    if (pthread_key_create(&per_thread_key, [](void* v) {
          PerThread::KeyDest(reinterpret_cast<void**>(v));
        }) != 0) {
      ABSL_RAW_LOG(FATAL, "Check %s failed: %s",
                   "pthread_key_create(&per_thread_key, [](void* v) { "
                   "PerThread::KeyDest(reinterpret_cast<void **>(v)); }) == 0",
                   "");
    }
  }
}

// Index of the first entry of the bucket for stack address `sp`.
inline int BucketStart(uintptr_t sp) {
  const uintptr_t page = static_cast<uintptr_t>(
      static_cast<intptr_t>(sp) >> PerThread::kPageShift);
  return static_cast<int>(((page + (sp >> 17)) & 0x7FE0) >> 5) *
         PerThread::kCacheWays;
}

// The block of `entry` when it caches `page` for the calling thread.
inline void** Match(PerThread::CacheEntry& entry, uintptr_t page, void* self) {
  if (entry.page.load(std::memory_order_acquire) != page) return nullptr;
  void** block = entry.block.load(std::memory_order_acquire);
  if (block == nullptr || BlockOwner(block) != self) return nullptr;
  return block;
}

const struct RunModuleInit {
  RunModuleInit() { PerThread::ModuleInit::Init(); }
} run_module_init;

}  // namespace

void PerThread::ModuleInit::Init() {
  ZandroOnceInitLowLevel(&per_thread_key_once, &CreateThreadKey,
                         absl::base_internal::SCHEDULE_KERNEL_ONLY);
}

void PerThread::Allocate(std::atomic<int32_t>* key, Destructor destructor) {
  if (key->load(std::memory_order_acquire) != 0) return;
  SpinLockHolder lock(&mu);
  if (key->load(std::memory_order_relaxed) != 0) return;
  if (!(next_free_key < kPerThreadSlots)) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s",
                 "next_free_key < kPerThreadSlots",
                 "too many PerThread keys in use");
  }
  destructors[next_free_key] = destructor;
  key->store(static_cast<int32_t>(next_free_key * sizeof(void*)),
             std::memory_order_release);
  ++next_free_key;
}

void** PerThread::Lookup(bool allocate) {
  int probe;
  const uintptr_t sp = reinterpret_cast<uintptr_t>(&probe);
  const uintptr_t page = static_cast<uintptr_t>(
      static_cast<intptr_t>(sp) >> kPageShift);
  CacheEntry* bucket = &per_thread_cache[BucketStart(sp)];
  void* self = OwnerTag();
  if (void** block = Match(bucket[0], page, self)) return block;
  if (void** block = Match(bucket[1], page, self)) return block;
  return SlowLookup(page, bucket, 2, allocate);
}

void** PerThread::SlowLookup(uintptr_t page, CacheEntry* bucket, int first,
                             bool allocate) {
  void* self = OwnerTag();
  for (int i = first; i < kCacheWays; ++i) {
    if (void** block = Match(bucket[i], page, self)) return block;
  }
  ModuleInit::Init();
  CacheEntry* free_entry = nullptr;
  for (int i = 0; i < kCacheWays; ++i) {
    if (bucket[i].page.load(std::memory_order_relaxed) == kFreePage) {
      free_entry = &bucket[i];
      break;
    }
  }
  void** block = static_cast<void**>(pthread_getspecific(per_thread_key));
  if (block == nullptr && allocate) {
    block = static_cast<void**>(LowLevelAlloc::Alloc(kBlockBytes));
#ifdef OW_TSAN_HANDOVER
    __tsan_acquire(block);
#endif
    memset(block, 0, kBlockBytes);
#ifdef OW_LSAN_ROOTS
    // Blocks are not heap memory; let the leak checker see what they hold.
    __lsan_register_root_region(block, kBlockBytes);
#endif
    block[0] = self;
    if (pthread_setspecific(per_thread_key, block) != 0) {
      ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "SetSlowPathTLS(data)", "");
    }
  }
  if (page == kBusyPage) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "sp != 1",
                 "PerThread can't tolerate using page frame 1 in a stack");
  }
  if (free_entry != nullptr && block != nullptr &&
      atomic_danger::CompareAndSwap(&free_entry->page, kFreePage, kBusyPage,
                                    std::memory_order_acquire) == kFreePage) {
    // The block goes in before the page, so a reader that matches the page
    // always finds a complete block pointer.
    free_entry->block.store(block, std::memory_order_release);
    free_entry->page.store(page, std::memory_order_release);
  }
  return block;
}

void** PerThread::Data(const std::atomic<int32_t>* key) {
  void** block = Lookup(true);
  return reinterpret_cast<void**>(reinterpret_cast<char*>(block) +
                                  key->load(std::memory_order_relaxed));
}

void* PerThread::GetData(const std::atomic<int32_t>* key) {
  void** block = Lookup(false);
  if (block == nullptr) return nullptr;
  return *reinterpret_cast<void**>(reinterpret_cast<char*>(block) +
                                   key->load(std::memory_order_relaxed));
}

void PerThread::KeyDest(void** block) {
  Destructor table[kPerThreadSlots];
  {
    SpinLockHolder lock(&mu);
    memcpy(table, destructors, sizeof(table));
  }
  // Destructors may look up per-thread data of their own thread.
  pthread_setspecific(per_thread_key, block);
  for (int pass = 0; pass < 4; ++pass) {
    bool called = false;
    for (int slot = 1; slot < kPerThreadSlots; ++slot) {
      void* value = block[slot];
      if (value != nullptr && table[slot] != nullptr) {
        block[slot] = nullptr;
        table[slot](value);
        called = true;
      }
    }
    if (!called) break;
  }
  pthread_setspecific(per_thread_key, nullptr);
  for (CacheEntry& entry : per_thread_cache) {
    if (entry.block.load(std::memory_order_acquire) == block) {
      entry.page.store(kBusyPage, std::memory_order_release);
      entry.block.store(nullptr, std::memory_order_release);
      entry.page.store(kFreePage, std::memory_order_release);
    }
  }
#ifdef OW_LSAN_ROOTS
  __lsan_unregister_root_region(block, kBlockBytes);
#endif
#ifdef OW_TSAN_HANDOVER
  __tsan_release(block);
#endif
  LowLevelAlloc::Free(block);
}
