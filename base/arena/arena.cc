/*
 * Hands out memory by moving a free pointer through a current block, and frees blocks together on
 * Reset() or destruction. Requests that GetMemory cannot serve at once go to GetMemoryFallback,
 * which aligns the pointer, starts a new block or gives a large request its own. The free pointer,
 * the bytes remaining and the last allocation are shared state and must change together. SafeArena
 * guards them with a mutex, ProtectableUnsafeArena adds a write-protection flag and mprotect, and
 * Gladiator keeps a byte behind each object that tells delete whether the heap owns it.
 */
#include "base/arena/arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <new>

#include "absl/base/internal/strerror.h"
#include "base/logging.h"

namespace {

size_t PageSize() {
  // Asked once and cached. A failed sysconf gives -1, which becomes the largest size_t and fails
  // the constructor's power-of-two check for page-aligned arenas.
  static const size_t kPageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return kPageSize;
}

char* AllocateAligned(size_t size, size_t alignment) {
  void* p = nullptr;
  if (posix_memalign(&p, alignment, size) != 0) return nullptr;
  return static_cast<char*>(p);
}

}  // namespace

BaseArena::BaseArena(char* first, size_t orig_block_size, bool align_to_page)
    : block_size_(orig_block_size),
      first_block_externally_owned_(first != nullptr),
      page_aligned_(align_to_page) {
  // Reset() may skip up to 7 bytes to reach an 8-byte boundary, so a block of at least 9 bytes
  // still has room left.
  CHECK(block_size_ > kDefaultAlignment) << "orig_block_size = " << orig_block_size;
  const size_t kPageSize = PageSize();
  if (page_aligned_) {
    CHECK(kPageSize > 0 && 0 == (kPageSize & (kPageSize - 1)))
        << "kPageSize[ " << kPageSize << "] is not "
        << "correctly initialized: not a power of 2.";
  }
  if (first != nullptr) {
    CHECK(!page_aligned_ || (reinterpret_cast<uintptr_t>(first) & (kPageSize - 1)) == 0);
    first_blocks_[0] = {first, orig_block_size, 1};
  } else {
    if (page_aligned_) {
      CHECK((block_size_ & (kPageSize - 1)) == 0) << "block_size is not a"
                                                  << "multiple of kPageSize";
      first_blocks_[0].mem = AllocateAligned(block_size_, kPageSize);
      CHECK(nullptr != first_blocks_[0].mem) << absl::base_internal::StrError(errno);
      first_blocks_[0].alignment = kPageSize;
    } else {
      first_blocks_[0].mem = static_cast<char*>(std::malloc(block_size_));
      first_blocks_[0].alignment = 1;
    }
    first_blocks_[0].size = block_size_;
  }
  // Inside the constructor this is BaseArena::Reset() even for a derived class, so SafeArena's
  // mutex, not yet constructed, is not touched.
  Reset();
}

BaseArena::~BaseArena() {
  FreeBlocks();
  if (!first_block_externally_owned_) std::free(first_blocks_[0].mem);
}

void BaseArena::UnusedKeyMethod() {}

void BaseArena::FreeBlocks() {
  // Starts at 1 because block 0 is kept for reuse; the destructor releases it, unless the caller
  // owns it.
  for (int i = 1; i < blocks_alloced_; ++i) std::free(first_blocks_[i].mem);
  blocks_alloced_ = 1;
  if (overflow_blocks_ != nullptr) {
    for (AllocatedBlock& b : *overflow_blocks_) std::free(b.mem);
    overflow_blocks_->clear();
  }
}

void BaseArena::Reset() {
  FreeBlocks();
  freestart_ = first_blocks_[0].mem;
  remaining_ = first_blocks_[0].size;
  arena_allocated_ = block_size_;
  // Forgets the last allocation, so a pointer from before the reset no longer matches in
  // AdjustLastAlloc.
  last_alloc_ = nullptr;
  CHECK(SatisfyAlignment(kDefaultAlignment));
  freestart_when_empty_ = freestart_;
}

int BaseArena::block_count() const {
  return blocks_alloced_ +
         (overflow_blocks_ != nullptr ? static_cast<int>(overflow_blocks_->size()) : 0);
}

// Some pointers may lead into overflow_blocks_, so use them before another block is added:
// push_back can move the elements.
std::vector<BaseArena::AllocatedBlock*> BaseArena::AllBlocks() {
  std::vector<AllocatedBlock*> blocks;
  for (int i = 0; i < blocks_alloced_; ++i) blocks.push_back(&first_blocks_[i]);
  if (overflow_blocks_ != nullptr) {
    for (AllocatedBlock& b : *overflow_blocks_) blocks.push_back(&b);
  }
  return blocks;
}

bool BaseArena::SatisfyAlignment(size_t alignment) {
  // With a free position ending in 0x14 and alignment 8, the overage is 4 and 4 bytes are skipped.
  // A skip that would use up all remaining bytes fails and changes nothing.
  const size_t overage = reinterpret_cast<uintptr_t>(freestart_) & (alignment - 1);
  if (overage == 0) return true;
  const size_t skip = alignment - overage;
  if (skip >= remaining_) return false;
  freestart_ += skip;
  remaining_ -= skip;
  return true;
}

BaseArena::AllocatedBlock* BaseArena::AllocNewBlock(size_t size, size_t alignment) {
  AllocatedBlock* block;
  // The count includes the first block and stops at 16; later blocks go to the vector.
  if (blocks_alloced_ < 16) {
    block = &first_blocks_[blocks_alloced_++];
  } else {
    if (overflow_blocks_ == nullptr) {
      overflow_blocks_ = std::make_unique<std::vector<AllocatedBlock>>();
    }
    overflow_blocks_->push_back({});
    block = &overflow_blocks_->back();
  }
  const size_t page = PageSize();
  size_t adjusted_alignment;
  if (page_aligned_) {
    adjusted_alignment = std::lcm(page, alignment);
  } else {
    // Alignment 1 stays 1, 4 becomes 8 and 64 stays 64. Results up to 8 are left to malloc.
    adjusted_alignment = alignment < 2 ? 1 : std::lcm(alignment, kDefaultAlignment);
  }
  CHECK(adjusted_alignment <= 1 << 20)
      << "Alignment on boundaries greater than 1MB not supported.";
  size_t adjusted_block_size = size;
  if (adjusted_alignment <= kDefaultAlignment) {
    block->mem = static_cast<char*>(std::malloc(size));
  } else {
    // 300 bytes at alignment 64 become 320, while 16 bytes at alignment 64 stay 16.
    if (adjusted_alignment < size) {
      adjusted_block_size = (size + adjusted_alignment - 1) / adjusted_alignment * adjusted_alignment;
    }
    // SetProtection insists on whole pages, so even a 100-byte request takes a full page here.
    if (page_aligned_) adjusted_block_size = (adjusted_block_size + page - 1) / page * page;
    block->mem = AllocateAligned(adjusted_block_size, adjusted_alignment);
    CHECK(nullptr != block->mem)
        << absl::base_internal::StrError(errno) << " block_size=" << size
        << " adjusted_block_size=" << adjusted_block_size << " alignment=" << alignment
        << " adjusted_alignment=" << adjusted_alignment;
  }
  block->size = adjusted_block_size;
  block->alignment = adjusted_alignment;
  arena_allocated_ += adjusted_block_size;
  return block;
}

void BaseArena::MakeNewBlock(size_t alignment) {
  AllocatedBlock* block = AllocNewBlock(block_size_, alignment);
  freestart_ = block->mem;
  remaining_ = block->size;
  CHECK(SatisfyAlignment(alignment));
}

// Reached for size 0, an alignment other than 1, or too few bytes left. The quarter-block rule
// therefore does not apply to an unaligned request that still fits the current block.
char* BaseArena::GetMemoryFallback(size_t size, size_t alignment) {
  if (size == 0) return nullptr;
  CHECK(alignment > 0 && 0 == (alignment & (alignment - 1)));
  // Large requests get a block of their own; the current block stays.
  if (block_size_ == 0 || size > block_size_ / 4) {
    // last_alloc_ is left alone, so this memory can be neither given back nor resized in place.
    return AllocNewBlock(size, alignment)->mem;
  }
  // Aligning comes first because the skip lowers remaining_. A new block abandons the tail of the
  // old one until Reset(); the request, at most a quarter block, fits the new one.
  if (!SatisfyAlignment(alignment) || size > remaining_) MakeNewBlock(alignment);
  CHECK(size <= remaining_);
  remaining_ -= size;
  last_alloc_ = freestart_;
  freestart_ += size;
  return last_alloc_;
}

void BaseArena::ReturnMemory(void* memory, size_t size) {
  // The size must be the current one: after a shrink from 8 to 4 bytes, passing 8 misses
  // freestart_ and nothing is given back.
  if (memory == last_alloc_ && static_cast<char*>(memory) + size == freestart_) {
    remaining_ += size;
    freestart_ = last_alloc_;
  }
}

bool BaseArena::AdjustLastAlloc(void* last_alloc, size_t new_size) {
  if (last_alloc == nullptr || last_alloc != last_alloc_) return false;
  if (last_alloc_ + new_size > freestart_ + remaining_) return false;
  // Also right for growth, through unsigned wraparound: from 8 to 100 bytes the difference is -92,
  // and adding it lowers remaining_ by 92.
  remaining_ += static_cast<size_t>(freestart_ - (last_alloc_ + new_size));
  freestart_ = last_alloc_ + new_size;
  return true;
}

char* UnsafeArena::Realloc(char* memory, size_t old_size, size_t new_size) {
  // Shrinking an older allocation returns the same pointer without reclaiming its tail. A null
  // pointer with old size 0 ends up as a plain Alloc.
  if (AdjustLastAlloc(memory, new_size) || new_size <= old_size) return memory;
  char* grown = Alloc(new_size);
  if (memory != nullptr && old_size > 0) std::memcpy(grown, memory, old_size);
  return grown;
}

char* SafeArena::Alloc(size_t size) {
  absl::MutexLock lock(&mu_);
  return GetMemory(size, 1);
}

void SafeArena::Free(void* memory, size_t size) {
  absl::MutexLock lock(&mu_);
  ReturnMemory(memory, size);
}

char* SafeArena::Realloc(char* memory, size_t old_size, size_t new_size) {
  {
    // The lock must end with this scope, since Alloc() below takes mu_ again and absl::Mutex is
    // not reentrant.
    absl::MutexLock lock(&mu_);
    if (AdjustLastAlloc(memory, new_size) || new_size <= old_size) return memory;
  }
  char* grown = Alloc(new_size);
  if (memory != nullptr && old_size > 0) std::memcpy(grown, memory, old_size);
  return grown;
}

void SafeArena::Reset() {
  absl::MutexLock lock(&mu_);
  BaseArena::Reset();
}

ProtectableUnsafeArena::~ProtectableUnsafeArena() {
  // Checked before the base destructor passes the blocks to free(), which may write into them.
  CHECK(!write_protected_) << ": caller didn't unprotect the arena";
}

char* ProtectableUnsafeArena::Alloc(size_t size) {
  CHECK(!write_protected_) << " the arena is write protected.";
  return UnsafeArena::Alloc(size);
}

void ProtectableUnsafeArena::Free(void* memory, size_t size) {
  CHECK(!write_protected_) << " the arena is write protected.";
  UnsafeArena::Free(memory, size);
}

char* ProtectableUnsafeArena::SlowRealloc(char* memory, size_t old_size, size_t new_size) {
  CHECK(!write_protected_) << " the arena is write protected.";
  return UnsafeArena::Realloc(memory, old_size, new_size);
}

void ProtectableUnsafeArena::Reset() {
  write_protected_ = false;
  // Write access has to return before the base Reset() frees the extra blocks and reuses the
  // first.
  SetProtection(PROT_READ | PROT_WRITE);
  UnsafeArena::Reset();
}

void ProtectableUnsafeArena::SetProtection(int prot) {
  const size_t page = PageSize();
  int index = 0;
  for (AllocatedBlock* block : AllBlocks()) {
    // mprotect works on whole pages, so a block must start on a page boundary and fill its last
    // page.
    CHECK((reinterpret_cast<uintptr_t>(block->mem) & (page - 1)) == 0) << "block=" << index;
    CHECK((block->size & (page - 1)) == 0)
        << "block=" << index << " blocksize needs to be a multiple of kPageSize.";
    CHECK(mprotect(block->mem, block->size, prot) == 0)
        << absl::base_internal::StrError(errno);
    ++index;
  }
  write_protected_ = (prot & PROT_WRITE) == 0;
}

Gladiator::~Gladiator() = default;

void* Gladiator::operator new(size_t size) {
  // One byte more for the mark: non-zero on the heap.
  char* p = static_cast<char*>(::operator new(size + 1));
  p[size] = 1;
  return p;
}

void* Gladiator::operator new(size_t size, UnsafeArena* arena) {
  // Alloc() would give no alignment, so the object asks for 8 bytes explicitly.
  char* p = arena->AllocAligned(size + 1, BaseArena::kDefaultAlignment);
  p[size] = 0;
  return p;
}

void Gladiator::operator delete(void* memory, size_t size) {
  // The virtual destructor makes size that of the complete object, so the index finds the byte
  // operator new wrote.
  if (memory != nullptr && static_cast<char*>(memory)[size] != 0) ::operator delete(memory);
}

void Gladiator::operator delete(void*, UnsafeArena*) {}
