/*
 * Implements byte blocks that differ in how their memory is released. The kinds that own memory
 * call MUnlock in their destructors before giving it back, since the base destructor does not.
 * Locking and release work from the original start and length, which stay fixed, while discarding
 * only narrows the visible window. Locking advances from the original start, so one count
 * describes the locked prefix. Mapped blocks also keep a shared byte total under a mutex, raised
 * on construction and lowered after unmapping.
 */
#include "strings/memblock.h"

#include <errno.h>
#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "absl/base/const_init.h"
#include "absl/base/internal/strerror.h"
#include "absl/flags/flag.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"

ABSL_FLAG(int64_t, mmappedmemblock_madvdontneed_pages_per_call, 0,
          "Pages given back per madvise call when a mapped block is released.");
ABSL_FLAG(int64_t, mmappedmemblock_munmap_pages_per_call, 0,
          "Pages unmapped per call when a mapped block is released.");

namespace strings {

namespace {

memblock_internal::MlockFunction g_mlock = nullptr;

// MLockGeneral and GetDataIntoMemory both lock through here, so a replacement affects both;
// unlocking calls munlock directly.
int DoMlock(const void* p, size_t n) {
  return g_mlock != nullptr ? g_mlock(p, n) : mlock(p, n);
}

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// For example, RoundUp(5000, 4096) is 9095 / 4096 * 4096 = 8192; an exact multiple stays as it is.
size_t RoundUp(size_t n, size_t multiple) { return (n + multiple - 1) / multiple * multiple; }

// Guards g_mapped_bytes. Constant initialisation makes it usable by blocks created during other
// static initialisation.
ABSL_CONST_INIT absl::Mutex g_mapped_mu(absl::kConstInit);
int64_t g_mapped_bytes = 0;

// Header and bytes in one allocation.
class SwissMemblock : public MemBlock {
 public:
  static SwissMemblock* Create(size_t n) {
    void* raw = ::operator new(sizeof(SwissMemblock) + n);
    char* bytes = static_cast<char*>(raw) + sizeof(SwissMemblock);
    return new (raw) SwissMemblock(bytes, n);
  }
  ~SwissMemblock() override { MUnlock(); }
  // Create asked for n bytes beyond the object, so a sized delete with sizeof(SwissMemblock) would
  // not match; this form passes only the pointer.
  static void operator delete(void* p) { ::operator delete(p); }

 private:
  SwissMemblock(char* bytes, size_t n) : MemBlock(bytes, n) {}
};

}  // namespace

namespace memblock_internal {
void SetMlockFunction(MlockFunction f) { g_mlock = f; }
bool IsInlineBlock(const MemBlock& block) {
  return dynamic_cast<const SwissMemblock*>(&block) != nullptr;
}
}  // namespace memblock_internal

MemBlock::~MemBlock() = default;

std::unique_ptr<MemBlock> MemBlock::New(size_t n) {
  if (n == 0) return std::make_unique<NoCleanupMemBlock>();
  // 1025 leaves 1 and goes inline; 1023 leaves 1023 and 2048 leaves 0, so both get a separate
  // array.
  const size_t rest = n % 1024;
  if (rest >= 1 && rest <= 1000) return std::unique_ptr<MemBlock>(SwissMemblock::Create(n));
  return std::make_unique<NewedMemBlock>(n);
}

void MemBlock::DiscardPrefix(size_t n) {
  // Without the check the unsigned length would wrap around.
  CHECK(n <= length());
  data_ += n;
  length_ -= static_cast<uint32_t>(n);
}

void MemBlock::DiscardSuffix(size_t n) {
  CHECK(n <= length());
  length_ -= static_cast<uint32_t>(n);
}

bool MemBlock::MLockGeneral(bool retry_smaller, size_t chunk_size, int64_t max_bytes) {
  const size_t page = PageSize();
  size_t chunk = chunk_size == 0 ? 0 : RoundUp(chunk_size, page);
  const size_t target = (max_bytes < 0 || static_cast<uint64_t>(max_bytes) >= orig_length_)
                            ? orig_length_
                            : static_cast<size_t>(max_bytes);
  int retries = 0;
  // locked_ survives between calls, so a later call with a higher limit continues where the
  // earlier one stopped. The loop ends once less than a page is left.
  while (locked_ + page <= target) {
    const size_t want = chunk == 0 ? target - locked_ : std::min(chunk, target - locked_);
    const int result = DoMlock(orig_data_ + locked_, want);
    VLOG(1) << "mlock: " << want << " " << result;
    if (result == 0) {
      locked_ += want;
      continue;
    }
    // Saved at once, because logging may change errno.
    const int error = errno;
    if (!retry_smaller || error != ENOMEM) {
      VLOG(1) << "mlock error: " << absl::base_internal::StrError(error);
      MUnlock();
      return false;
    }
    // Giving up keeps the part already locked, and that part counts as success.
    if (retries >= 9 || want < 10 * page) return locked_ > 0;
    ++retries;
    // A tenth of want is at least one page here, so even rounded up the new piece is smaller than
    // the refused one: 10 pages become 9. The reduced size also applies to the pieces that follow.
    chunk = RoundUp(want / 10 * 9, page);
    VLOG(3) << "Reducing mlock amount to " << chunk;
  }
  VLOG(3) << "Mlocked " << locked_;
  return true;
}

void MemBlock::MUnlock() {
  // Lets destructors call this whether or not anything was locked.
  if (locked_ == 0) return;
  const int result = munlock(orig_data_, locked_);
  VLOG(1) << "munlock: " << locked_ << " " << result;
  CHECK(result == 0) << " Could not unlock memory " << static_cast<const void*>(orig_data_)
                     << " " << locked_ << " " << absl::base_internal::StrError(errno);
  VLOG(3) << "Unlocked memory at " << static_cast<const void*>(orig_data_) << " "
          << locked_;
  locked_ = 0;
}

void MemBlock::GetDataIntoMemory() const {
  // The munlock below would release pages that locked_ still counts, so a block with locked pages
  // is turned away.
  if (locked_ != 0) {
    LOG(ERROR) << "Called GetDataIntoMemory with some data mlocked";
    return;
  }
  if (orig_length_ == 0) return;
  if (DoMlock(orig_data_, orig_length_) != 0) return;
  CHECK(munlock(orig_data_, orig_length_) == 0)
      << " Could not unlock memory " << static_cast<const void*>(orig_data_) << " "
      << orig_length_ << " " << absl::base_internal::StrError(errno);
}

MemBlock::Stats MemBlock::GetStats() const {
  return {-1, static_cast<int64_t>(orig_length_) + 24, 0};
}

MallocedMemBlock::MallocedMemBlock(size_t n)
    : MemBlock(static_cast<char*>(std::malloc(n > 0 ? n : 1)), n) {}

MallocedMemBlock::~MallocedMemBlock() {
  MUnlock();
  std::free(orig_data());
}

NewedMemBlock::~NewedMemBlock() {
  MUnlock();
  delete[] orig_data();
}

StringDataMemBlock::~StringDataMemBlock() {
  MUnlock();
  // The bytes belong to the string, and a short one may hold them inside the object itself, so the
  // string is deleted and not orig_data().
  delete s_;
}

namespace {
char* AlignedAllocate(size_t size, size_t alignment) {
  // A power of 2 shares no bit with its predecessor: 64 & 63 is 0, but 24 & 23 is 16. Zero would
  // pass that test, hence the separate comparison.
  CHECK(alignment > 0 && (alignment & (alignment - 1)) == 0)
      << " alignment (" << alignment << ") is not a power of 2.";
  if (size == 0) return nullptr;
  void* p = memalign(alignment, size);
  CHECK(p != nullptr) << "out of memory";
  return static_cast<char*>(p);
}
}  // namespace

AlignedMemBlock::AlignedMemBlock(size_t size, size_t alignment)
    : MemBlock(AlignedAllocate(size, alignment), size) {}

AlignedMemBlock::~AlignedMemBlock() {
  MUnlock();
  std::free(orig_data());
}

MMappedMemBlock::MMappedMemBlock(void* addr, size_t length)
    : MemBlock(static_cast<char*>(addr), length) {
  absl::MutexLock lock(&g_mapped_mu);
  g_mapped_bytes += static_cast<int64_t>(length);
  VLOG(3) << "Created MMappedMemBlock: address=" << addr << ", length=" << length;
}

// Runs in up to three stages: madvise in pieces if its flag is set, munmap in pieces if that stage
// fell short and the other flag is set, then one munmap for what remains. With both flags 0 only
// the last one runs.
MMappedMemBlock::~MMappedMemBlock() {
  MUnlock();
  char* start = orig_data();
  size_t size = orig_length();
  const size_t page = PageSize();
  bool released = true;
  const int64_t advise_pages = absl::GetFlag(FLAGS_mmappedmemblock_madvdontneed_pages_per_call);
  if (advise_pages > 0 && size > 0) {
    // Find the mapping's page size: advise the second page until it works.
    size_t page_size = page;
    while (2 * page_size <= size && madvise(start + page_size, page_size, MADV_DONTNEED) != 0) {
      page_size *= 2;
    }
    if (2 * page_size <= size) {
      if (madvise(start, page_size, MADV_DONTNEED) != 0) {
        LOG(ERROR) << "madvise(MADV_DONT_NEED) " << absl::base_internal::StrError(errno);
        released = false;
      }
      // The first two pages are already advised. With 16 pages and 2 per call, pieces start at
      // pages 2, 4, up to 12, and the call after the loop takes 14 and 15.
      size_t pos = 2 * page_size;
      const size_t piece = static_cast<size_t>(advise_pages) * page_size;
      while (pos + piece < size) {
        if (madvise(start + pos, piece, MADV_DONTNEED) != 0) {
          LOG(ERROR) << "madvise() " << absl::base_internal::StrError(errno);
          released = false;
        }
        if (sched_yield() != 0) LOG(ERROR) << "sched_yield() " << absl::base_internal::StrError(errno);
        pos += piece;
      }
      if (pos < size && madvise(start + pos, size - pos, MADV_DONTNEED) != 0 && errno != EINVAL) {
        LOG(ERROR) << "madvise(MADV_DONTNEED) " << absl::base_internal::StrError(errno);
        released = false;
      }
    } else {
      released = false;
    }
  }
  const int64_t unmap_pages = absl::GetFlag(FLAGS_mmappedmemblock_munmap_pages_per_call);
  if (!released && unmap_pages > 0 && size > 2 * page) {
    size_t page_size = page;
    while (2 * page_size <= size && munmap(start + page_size, page_size) != 0) {
      CHECK(errno == EINVAL) << "(*__errno()) == 22";
      page_size *= 2;
    }
    // The successful probe has already unmapped the second page, so only the first is unmapped
    // here before start moves past both.
    if (2 * page_size <= size) {
      CHECK(munmap(start, page_size) == 0) << "munmap(start, page_size) == 0";
      start += 2 * page_size;
      size -= 2 * page_size;
      const size_t piece = static_cast<size_t>(unmap_pages) * page_size;
      while (size > piece) {
        CHECK(munmap(start, piece) == 0) << "munmap(start, chunk_size) == 0";
        start += piece;
        size -= piece;
        sched_yield();
      }
    }
  }
  // Nothing may be left after the piecewise stage, and munmap fails for a length of 0.
  if (size > 0) {
    CHECK(munmap(start, size) == 0)
        << "munmap(start, size) == 0 " << absl::base_internal::StrError(errno);
  }
  absl::MutexLock lock(&g_mapped_mu);
  // Uses orig_length() because size may have shrunk above.
  g_mapped_bytes -= static_cast<int64_t>(orig_length());
}

int64_t MMappedMemBlock::TotalMappedBytes() {
  absl::MutexLock lock(&g_mapped_mu);
  return g_mapped_bytes;
}

absl::Cord CordFromMemBlock(std::unique_ptr<const MemBlock> block) {
  // From here the releaser is the block's only owner; it runs when the last cord sharing the bytes
  // lets go. The cord sees just the visible window.
  const MemBlock* b = block.release();
  return absl::MakeCordFromExternal(absl::string_view(b->data(), b->length()),
                                    [b](absl::string_view) { delete b; });
}

void NoopReleaser(void*) {}
// The cast from void* is right only if the caller converted a MemBlock pointer, not a pointer to a
// derived class.
void DeleteMemBlock(void* block) { delete static_cast<MemBlock*>(block); }
void DeleteString(void* s) { delete static_cast<std::string*>(s); }
void DeleteCharArray(void* a) { delete[] static_cast<char*>(a); }

}  // namespace strings
