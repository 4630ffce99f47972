#ifndef BASE_ARENA_ARENA_H_
#define BASE_ARENA_ARENA_H_

// Region allocators: memory is handed out by advancing a pointer through
// large blocks and freed all at once on Reset() or destruction; only the
// most recent allocation can be given back or resized in place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"

class BaseArena {
 public:
  struct AllocatedBlock {
    char* mem;
    size_t size;
    size_t alignment;
  };

  static constexpr size_t kDefaultAlignment = 8;

  virtual ~BaseArena();
  // Frees every block but the first and starts over in it.
  virtual void Reset();
  virtual char* SlowAlloc(size_t size) = 0;
  virtual void SlowFree(void* memory, size_t size) = 0;
  virtual char* SlowRealloc(char* memory, size_t old_size, size_t new_size) = 0;
  BaseArena* arena() { return this; }
  virtual void UnusedKeyMethod();

  int block_count() const;
  size_t bytes_allocated() const { return arena_allocated_; }
  // The free position (for tests and statistics).
  const char* free_position() const { return freestart_; }

 protected:
  // `first_block` (may be null) of `block_size` bytes is the caller's; a
  // page-aligned arena keeps every block on whole pages.
  BaseArena(char* first_block, size_t block_size, bool align_to_page);

  char* GetMemory(size_t size, size_t alignment) {
    if (size > 0 && alignment == 1 && remaining_ >= size) {
      last_alloc_ = freestart_;
      freestart_ += size;
      remaining_ -= size;
      return last_alloc_;
    }
    return GetMemoryFallback(size, alignment);
  }
  // Gives the bytes back when they are the last allocation.
  void ReturnMemory(void* memory, size_t size);
  // Resizes the last allocation in place when it still fits.
  bool AdjustLastAlloc(void* last_alloc, size_t new_size);

  // Blocks for the protection of page-aligned arenas.
  std::vector<AllocatedBlock*> AllBlocks();

 private:
  char* GetMemoryFallback(size_t size, size_t alignment);
  bool SatisfyAlignment(size_t alignment);
  void MakeNewBlock(size_t alignment);
  AllocatedBlock* AllocNewBlock(size_t size, size_t alignment);
  void FreeBlocks();

  size_t arena_allocated_ = 0;
  size_t remaining_ = 0;
  size_t block_size_;
  char* freestart_ = nullptr;
  char* freestart_when_empty_ = nullptr;
  char* last_alloc_ = nullptr;
  std::unique_ptr<std::vector<AllocatedBlock>> overflow_blocks_;
  bool first_block_externally_owned_;
  bool page_aligned_;
  uint8_t blocks_alloced_ = 1;
  AllocatedBlock first_blocks_[16];
};

class UnsafeArena : public BaseArena {
 public:
  explicit UnsafeArena(size_t block_size) : BaseArena(nullptr, block_size, false) {}
  UnsafeArena(char* first_block, size_t block_size)
      : BaseArena(first_block, block_size, false) {}

  char* Alloc(size_t size) { return GetMemory(size, 1); }
  char* AllocAligned(size_t size, size_t alignment) { return GetMemory(size, alignment); }
  void Free(void* memory, size_t size) { ReturnMemory(memory, size); }
  // In place when the last allocation can grow or the size shrinks;
  // otherwise a copy (the old bytes stay in the arena).
  char* Realloc(char* memory, size_t old_size, size_t new_size);

  char* SlowAlloc(size_t size) override { return Alloc(size); }
  void SlowFree(void* memory, size_t size) override { Free(memory, size); }
  char* SlowRealloc(char* memory, size_t old_size, size_t new_size) override {
    return Realloc(memory, old_size, new_size);
  }

 protected:
  UnsafeArena(size_t block_size, bool align_to_page)
      : BaseArena(nullptr, block_size, align_to_page) {}
};

// UnsafeArena under a mutex.
class SafeArena : public BaseArena {
 public:
  explicit SafeArena(size_t block_size) : BaseArena(nullptr, block_size, false) {}
  SafeArena(char* first_block, size_t block_size)
      : BaseArena(first_block, block_size, false) {}

  char* Alloc(size_t size) ABSL_LOCKS_EXCLUDED(mu_);
  void Free(void* memory, size_t size) ABSL_LOCKS_EXCLUDED(mu_);
  char* Realloc(char* memory, size_t old_size, size_t new_size) ABSL_LOCKS_EXCLUDED(mu_);
  void Reset() override ABSL_LOCKS_EXCLUDED(mu_);

  char* SlowAlloc(size_t size) override { return Alloc(size); }
  void SlowFree(void* memory, size_t size) override { Free(memory, size); }
  char* SlowRealloc(char* memory, size_t old_size, size_t new_size) override {
    return Realloc(memory, old_size, new_size);
  }

 private:
  absl::Mutex mu_;
};

// An unlocked arena of page-aligned blocks that can be made read-only.
class ProtectableUnsafeArena : public UnsafeArena {
 public:
  // block_size must be a multiple of the page size.
  explicit ProtectableUnsafeArena(size_t block_size) : UnsafeArena(block_size, true) {}
  ~ProtectableUnsafeArena() override;

  char* Alloc(size_t size);
  void Free(void* memory, size_t size);
  char* SlowAlloc(size_t size) override { return Alloc(size); }
  void SlowFree(void* memory, size_t size) override { Free(memory, size); }
  char* SlowRealloc(char* memory, size_t old_size, size_t new_size) override;
  // Readable and writable again, then reset.
  void Reset() override;

  // mprotect of every block; PROT_READ makes the arena write protected.
  void SetProtection(int prot);
  bool write_protected() const { return write_protected_; }

 private:
  bool write_protected_ = false;
};

// Base of objects that may live on the heap or in an arena: the byte after
// the object marks where it lives (non-zero on the heap), and deleting an
// arena object frees nothing.
class Gladiator {
 public:
  Gladiator() = default;
  virtual ~Gladiator();

  static void* operator new(size_t size);
  static void* operator new(size_t size, UnsafeArena* arena);
  static void operator delete(void* memory, size_t size);
  // Matching a failed construction in an arena.
  static void operator delete(void* memory, UnsafeArena* arena);
};

#endif  // BASE_ARENA_ARENA_H_
