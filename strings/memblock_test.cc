/*
 * Covers the choice of block kind, window shrinking, sharing with a cord, page locking and the
 * release of mappings. Refused locks are simulated by swapping in RefuseMlock, which records the
 * requested sizes; tests must put null back afterwards, since the replacement is global to the
 * process. Tests that use real locking accept a refusal by the system.
 */
#include "strings/memblock.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "gtest/gtest.h"

namespace strings {
namespace {

TEST(MemBlockTest, NewPicksTheKind) {
  EXPECT_EQ(MemBlock::New(0)->length(), 0u);
  EXPECT_EQ(MemBlock::New(0)->data(), nullptr);
  // The sizes sit on both sides of each limit: 1000 and 1001 for the upper one, 1024 and 1025 for
  // the lower one.
  const struct {
    size_t n;
    bool inline_block;
  } kCases[] = {{1, true}, {1000, true}, {1001, false}, {1023, false},
                {1024, false}, {1025, true}, {2048, false}};
  for (const auto& c : kCases) {
    std::unique_ptr<MemBlock> block = MemBlock::New(c.n);
    EXPECT_EQ(block->length(), c.n);
    EXPECT_EQ(memblock_internal::IsInlineBlock(*block), c.inline_block) << c.n;
    std::memset(block->data(), 0x5A, c.n);  // the bytes are all usable
    EXPECT_EQ(block->GetStats().bytes, static_cast<int64_t>(c.n) + 24);
  }
}

TEST(MemBlockTest, DiscardAndKinds) {
  std::unique_ptr<MemBlock> block = MemBlock::New(10);
  char* start = block->data();
  block->DiscardPrefix(3);
  EXPECT_EQ(block->length(), 7u);
  EXPECT_EQ(block->data(), start + 3);
  EXPECT_EQ(block->orig_data(), start);
  // Seven bytes are left after discarding 3 of 10, so 8 is fatal. The death happens in a child
  // process, so this block still has its 7 bytes for the next call.
  EXPECT_DEATH(block->DiscardSuffix(8), "n <= length\\(\\)");
  block->DiscardSuffix(7);
  EXPECT_EQ(block->length(), 0u);

  AlignedMemBlock aligned(100, 64);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.data()) % 64, 0u);
  EXPECT_EQ(AlignedMemBlock(0, 16).data(), nullptr);
  EXPECT_DEATH(AlignedMemBlock(100, 24), "alignment \\(24\\) is not a power of 2.");

  MallocedMemBlock malloced(5);
  std::memcpy(malloced.data(), "hello", 5);
  StringDataMemBlock owned(new std::string("text"));
  EXPECT_EQ(std::string(owned.data(), owned.length()), "text");
  // Wraps a string literal, which works because this kind never frees its bytes and the test does
  // not write to them.
  NoCleanupMemBlock borrowed(const_cast<char*>("abc"), 3);
  EXPECT_EQ(borrowed.length(), 3u);
}

TEST(MemBlockTest, CordSharesTheBytes) {
  std::unique_ptr<MemBlock> block = MemBlock::New(2000);
  std::memset(block->data(), 'm', 2000);
  const char* data = block->data();
  absl::Cord cord = CordFromMemBlock(std::move(block));
  EXPECT_EQ(cord.size(), 2000u);
  // Equal addresses, not just equal contents, prove that nothing was copied.
  EXPECT_EQ((*cord.chunk_begin()).data(), data);
  std::string* s = new std::string("x");
  DeleteString(s);
  DeleteString(nullptr);
  DeleteMemBlock(nullptr);
  DeleteCharArray(new char[3]);
  NoopReleaser(nullptr);
}

int g_mlock_calls = 0;
std::vector<size_t> g_mlock_sizes;
int RefuseMlock(const void*, size_t n) {
  ++g_mlock_calls;
  g_mlock_sizes.push_back(n);
  // ENOMEM is the one error that MLockGeneral answers with a smaller piece; another code would end
  // the first test after one call.
  errno = ENOMEM;
  return -1;
}

TEST(MemBlockTest, MlockRetriesSmallerThenGivesUp) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::unique_ptr<MemBlock> block = MemBlock::New(10 * page);
  memblock_internal::SetMlockFunction(RefuseMlock);
  g_mlock_sizes.clear();
  // False because nothing was locked before giving up; with some pages locked the same path
  // returns true.
  EXPECT_FALSE(block->MLockGeneral(true, 0, -1));
  memblock_internal::SetMlockFunction(nullptr);
  // 10 pages refused, then 9 (below 10 pages: stop).
  ASSERT_EQ(g_mlock_sizes.size(), 2u);
  EXPECT_EQ(g_mlock_sizes[0], 10 * page);
  EXPECT_EQ(g_mlock_sizes[1], 9 * page);
  EXPECT_EQ(block->locked_bytes(), 0u);
  // Without retries one refusal ends it.
  memblock_internal::SetMlockFunction(RefuseMlock);
  g_mlock_sizes.clear();
  EXPECT_FALSE(block->MLockGeneral(false, page, -1));
  memblock_internal::SetMlockFunction(nullptr);
  EXPECT_EQ(g_mlock_sizes.size(), 1u);
}

TEST(MemBlockTest, LocksAndUnlocks) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::unique_ptr<MemBlock> block = MemBlock::New(4 * page);
  // The system may refuse locking (limits); what was locked is counted.
  if (block->MLockGeneral(false, page, static_cast<int64_t>(2 * page))) {
    EXPECT_EQ(block->locked_bytes(), 2 * page);
  }
  // Runs even when locking was refused, since unlocking with nothing locked does nothing. It must
  // precede GetDataIntoMemory, which turns away a block with locked pages.
  block->MUnlock();
  EXPECT_EQ(block->locked_bytes(), 0u);
  block->GetDataIntoMemory();
  EXPECT_EQ(block->locked_bytes(), 0u);
}

TEST(MemBlockTest, MappedBlocksCountAndRelease) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Later totals are compared with this starting value, so other live mappings would not disturb
  // the test.
  const int64_t before = MMappedMemBlock::TotalMappedBytes();
  // 0 releases the mapping with a single munmap; 2 takes the path that advises two pages per call.
  for (int64_t pieces : {0, 2}) {
    // Restores both flags at the end of each round.
    absl::FlagSaver saver;
    absl::SetFlag(&FLAGS_mmappedmemblock_madvdontneed_pages_per_call, pieces);
    absl::SetFlag(&FLAGS_mmappedmemblock_munmap_pages_per_call, pieces);
    void* addr = mmap(nullptr, 16 * page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(addr, MAP_FAILED);
    {
      // The inner scope destroys the block before the total is read again, and the destructor
      // unmaps the memory, so the test has no munmap of its own.
      MMappedMemBlock block(addr, 16 * page);
      // Writing to the pages makes them resident, so the release has real memory to give back.
      std::memset(block.data(), 1, block.length());
      EXPECT_EQ(MMappedMemBlock::TotalMappedBytes(), before + static_cast<int64_t>(16 * page));
    }
    EXPECT_EQ(MMappedMemBlock::TotalMappedBytes(), before);
  }
}

}  // namespace
}  // namespace strings
