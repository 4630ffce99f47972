// Per-thread blocks of pointer-sized slots, found without compiler
// thread-local storage.
//
// A module owns a static key (a zero-initialised std::atomic<int32_t>), calls
// PerThread::Allocate(&key, destructor) before every use, and then reads and
// writes the calling thread's slot through PerThread::Data(&key). When a
// thread exits, the destructor of every non-null slot runs on that thread.
//
//   static std::atomic<int32_t> key;
//   PerThread::Allocate(&key, [](void* v) { delete static_cast<Foo*>(v); });
//   void** slot = PerThread::Data(&key);
//   if (*slot == nullptr) *slot = new Foo;
//
// The block of a thread is found through a process-wide cache indexed by the
// calling thread's stack page; a cached block is used only when it belongs to
// the calling thread, so a stack page shared between threads (a common signal
// stack, a stack handed from one thread to another) never yields another
// thread's block. Blocks come from Abseil's low-level allocator, so slots may
// be used inside allocator and logging hooks.
#ifndef BASE_PER_THREAD_H_
#define BASE_PER_THREAD_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace atomic_danger {

// Compare-and-swap that returns the value found (equal to `expected` when the
// swap took place).
template <typename T>
T CompareAndSwap(std::atomic<T>* word, T expected, T desired,
                 std::memory_order order = std::memory_order_seq_cst) {
  word->compare_exchange_strong(expected, desired, order,
                                std::memory_order_relaxed);
  return expected;
}

}  // namespace atomic_danger

class PerThread {
 public:
  // Slots per thread. Slot 0 is never handed out: a key of 0 always means
  // "not yet allocated", so at most kPerThreadSlots - 1 keys exist.
  static constexpr int kPerThreadSlots = 512;
  // log2 of the stack page size the cache is indexed by.
  static constexpr int kPageShift = 12;
  static constexpr int kCacheBuckets = 1024;
  static constexpr int kCacheWays = 4;

  using Destructor = void (*)(void* value);

  // Allocates `key` (the byte offset of a fresh slot) unless it is non-zero;
  // the slot's `destructor` (may be null) runs at thread exit for a non-null
  // value. Idempotent and safe from any thread. The 512th key is fatal.
  static void Allocate(std::atomic<int32_t>* key, Destructor destructor);

  // Address of the calling thread's slot for an allocated `key`, creating the
  // thread's block on first use. Never null.
  static void** Data(const std::atomic<int32_t>* key);

  // Value of the calling thread's slot, or null when the thread has no block
  // yet; never creates one.
  static void* GetData(const std::atomic<int32_t>* key);

  // A cache entry: the stack page (0 = free, 1 = being written or cleared)
  // and the block cached for it. Both words are full machine words.
  struct CacheEntry {
    std::atomic<uintptr_t> page;
    std::atomic<void**> block;
  };
  // kCacheBuckets buckets of kCacheWays entries each.
  static CacheEntry per_thread_cache[kCacheBuckets * kCacheWays];

  struct ModuleInit {
    // Creates the thread-library key holding each thread's block (once).
    static void Init();
  };

  // Thread-exit destructor of `block`: runs the slot destructors in up to
  // four passes, forgets every cache entry of the block and frees it.
  static void KeyDest(void** block);

 private:
  static void** Lookup(bool allocate);
  static void** SlowLookup(uintptr_t page, CacheEntry* bucket, int first,
                           bool allocate);
};

#endif  // BASE_PER_THREAD_H_
