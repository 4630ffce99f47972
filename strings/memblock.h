// MemBlock: an owned run of bytes whose release depends on where they came
// from (heap, malloc, a string, a mapping, an aligned allocation, nothing).
// A block can lock its pages in memory, fault them in, shrink its visible
// window from either end and be handed to a cord without copying.

#ifndef STRINGS_MEMBLOCK_H_
#define STRINGS_MEMBLOCK_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/cord.h"

// Pages given back per madvise / munmap call when a mapped block is released
// (0: all at once).
ABSL_DECLARE_FLAG(int64_t, mmappedmemblock_madvdontneed_pages_per_call);
ABSL_DECLARE_FLAG(int64_t, mmappedmemblock_munmap_pages_per_call);

namespace strings {

class MemBlock {
 public:
  struct Stats {
    int64_t a;
    int64_t bytes;
    int64_t c;
  };

  virtual ~MemBlock();
  MemBlock(const MemBlock&) = delete;
  MemBlock& operator=(const MemBlock&) = delete;

  // n bytes, not initialised: none for 0, header and bytes in one allocation
  // when n mod 1024 is 1 to 1000, else a new[] array.
  static std::unique_ptr<MemBlock> New(size_t n);

  char* data() const { return data_; }
  size_t length() const { return length_; }
  char* orig_data() const { return orig_data_; }
  size_t orig_length() const { return orig_length_; }
  size_t locked_bytes() const { return locked_; }

  // Shrink the visible window; n above length() is fatal.
  void DiscardPrefix(size_t n);
  void DiscardSuffix(size_t n);

  // Locks the first max_bytes of the initial bytes (all for -1) in pieces of
  // chunk_size (whole pages; one piece for 0). With retry_smaller, pieces the
  // system refuses for lack of memory are retried at 9/10 of the size.
  virtual bool MLockGeneral(bool retry_smaller, size_t chunk_size, int64_t max_bytes);
  virtual void MUnlock();
  // Reads the pages in (locks and unlocks at once).
  virtual void GetDataIntoMemory() const;
  virtual Stats GetStats() const;

 protected:
  MemBlock(char* data, size_t length)
      : orig_data_(data), data_(data), orig_length_(length), length_(length) {}

 private:
  char* orig_data_;
  char* data_;
  uint32_t orig_length_;
  uint32_t length_;
  mutable size_t locked_ = 0;
};

class NoCleanupMemBlock : public MemBlock {
 public:
  NoCleanupMemBlock() : MemBlock(nullptr, 0) {}
  NoCleanupMemBlock(char* data, size_t length) : MemBlock(data, length) {}
};

class MallocedMemBlock : public MemBlock {
 public:
  explicit MallocedMemBlock(size_t n);
  // Adopts malloc'ed memory.
  MallocedMemBlock(char* data, size_t length) : MemBlock(data, length) {}
  ~MallocedMemBlock() override;
};

class NewedMemBlock : public MemBlock {
 public:
  explicit NewedMemBlock(size_t n) : MemBlock(new char[n > 0 ? n : 1], n) {}
  // Adopts a new[] array.
  NewedMemBlock(char* data, size_t length) : MemBlock(data, length) {}
  ~NewedMemBlock() override;
};

class StringDataMemBlock : public MemBlock {
 public:
  // Owns `s` (heap allocated) and exposes its bytes.
  explicit StringDataMemBlock(std::string* s) : MemBlock(&(*s)[0], s->size()), s_(s) {}
  ~StringDataMemBlock() override;

 private:
  std::string* s_;
};

class AlignedMemBlock : public MemBlock {
 public:
  // `alignment` must be a power of 2; no data for size 0.
  AlignedMemBlock(size_t size, size_t alignment);
  ~AlignedMemBlock() override;
};

class MMappedMemBlock : public MemBlock {
 public:
  // Adopts a memory mapping of `length` bytes.
  MMappedMemBlock(void* addr, size_t length);
  ~MMappedMemBlock() override;
  // Bytes of all live mapped blocks.
  static int64_t TotalMappedBytes();
};

// A cord over the block's bytes; the cord owns the block.
absl::Cord CordFromMemBlock(std::unique_ptr<const MemBlock> block);

// Releasers for external memory.
void NoopReleaser(void*);
void DeleteMemBlock(void* block);
void DeleteString(void* s);
void DeleteCharArray(void* a);

namespace memblock_internal {
// The mlock the blocks call; tests put in one that refuses.
using MlockFunction = int (*)(const void*, size_t);
void SetMlockFunction(MlockFunction f);  // null restores mlock
// Whether a block keeps its header and bytes in one allocation.
bool IsInlineBlock(const MemBlock& block);
}  // namespace memblock_internal

}  // namespace strings

#endif  // STRINGS_MEMBLOCK_H_
