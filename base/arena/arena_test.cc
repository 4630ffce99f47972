/*
 * Exercises the arenas through returned addresses, block counts and expected CHECK failures. Most
 * cases depend on the exact order and sizes of earlier allocations, because each one moves the
 * free position that the next expectation relies on. The later cases cover concurrent allocation,
 * page protection and deletion of heap and arena objects.
 */
#include "base/arena/arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

TEST(ArenaTest, AllocatesFromBlocks) {
  UnsafeArena arena(1024);
  EXPECT_EQ(arena.block_count(), 1);
  char* a = arena.Alloc(10);
  char* b = arena.Alloc(10);
  EXPECT_EQ(b, a + 10);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  // Above a quarter of the block and not fitting: a block of its own; the
  // free position stays.
  arena.Alloc(900);
  // 920 of 1024 bytes are used, so 104 remain. The 900 bytes went into the current block because
  // they still fitted; 300 do not, and exceed the quarter of 256.
  const char* free_before = arena.free_position();
  char* big = arena.Alloc(300);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(arena.free_position(), free_before);
  EXPECT_EQ(arena.block_count(), 2);
  EXPECT_EQ(arena.Alloc(0), nullptr);
  // 3 & 2 is not 0, so the power-of-two check fails.
  EXPECT_DEATH(arena.AllocAligned(4, 3), "alignment > 0");
  char* aligned = arena.AllocAligned(16, 64);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
  EXPECT_GE(arena.bytes_allocated(), 1024u + 300u);
  arena.Reset();
  EXPECT_EQ(arena.block_count(), 1);
  EXPECT_EQ(arena.Alloc(10), a);
  EXPECT_EQ(arena.bytes_allocated(), 1024u);
}

TEST(ArenaTest, ReturnAndRealloc) {
  UnsafeArena arena(1024);
  char* a = arena.Alloc(16);
  char* b = arena.Alloc(16);
  arena.Free(a, 16);  // not the last allocation: nothing
  // Had the free of a taken effect, this address would differ from b + 16.
  EXPECT_EQ(arena.Alloc(8), b + 16);
  char* c = arena.Alloc(32);
  arena.Free(c, 32);  // the last one: given back
  EXPECT_EQ(arena.Alloc(4), c);

  char* d = arena.Alloc(40);
  std::memcpy(d, "0123456789", 10);
  EXPECT_EQ(arena.Realloc(d, 40, 10), d);  // shrinks in place
  EXPECT_EQ(arena.Alloc(1), d + 10);       // and frees the tail
  char* e = arena.Alloc(8);
  EXPECT_EQ(arena.Realloc(e, 8, 100), e);  // the last one grows in place
  // e is now the last allocation, so d cannot grow in place.
  char* moved = arena.Realloc(d, 10, 50);  // not the last: copied
  EXPECT_NE(moved, d);
  EXPECT_EQ(std::memcmp(moved, "0123456789", 10), 0);
}

TEST(ArenaTest, SeventeenthBlockOverflows) {
  // A quarter block is 16 bytes, and 24 remain after the first 40. The fixed array holds 16
  // blocks, so the 17th goes to the overflow vector.
  UnsafeArena arena(64);
  // The first fits the first block; each later one gets a block of its own.
  for (int i = 0; i < 17; ++i) arena.Alloc(40);
  EXPECT_EQ(arena.block_count(), 17);
  arena.Alloc(40);
  EXPECT_EQ(arena.block_count(), 18);
  arena.Reset();
  EXPECT_EQ(arena.block_count(), 1);
}

TEST(ArenaTest, CallerFirstBlockAndSafeArena) {
  alignas(8) static char first[256];
  {
    // Leaving this scope runs the destructor, which must not free the static buffer.
    UnsafeArena arena(first, sizeof(first));
    char* p = arena.Alloc(8);
    EXPECT_GE(p, first);
    EXPECT_LT(p, first + sizeof(first));
  }
  // The threads take 400 * 16 = 6400 bytes, more than one block, so a new block is also started
  // under contention. Each thread writes its own range of results.
  SafeArena safe(4096);
  std::vector<std::thread> threads;
  std::vector<char*> results(4 * 100);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&safe, &results, t] {
      for (int i = 0; i < 100; ++i) {
        char* p = safe.Alloc(16);
        std::memset(p, t, 16);
        results[t * 100 + i] = p;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 100; ++i) EXPECT_EQ(results[t * 100 + i][15], t);
  }
  char* p = safe.Alloc(8);
  EXPECT_EQ(safe.Realloc(p, 8, 4), p);
  // Passes the shrunken size, as ReturnMemory compares the end with the free position.
  safe.Free(p, 4);
  safe.Reset();
  EXPECT_DEATH(UnsafeArena(8), "block_size_ > kDefaultAlignment");
}

TEST(ArenaTest, Protection) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  ProtectableUnsafeArena arena(2 * page);
  char* p = arena.Alloc(100);
  std::memset(p, 7, 100);
  arena.SetProtection(PROT_READ);
  EXPECT_TRUE(arena.write_protected());
  EXPECT_EQ(p[99], 7);  // still readable
  EXPECT_DEATH(arena.Alloc(1), "the arena is write protected");
  arena.SetProtection(PROT_READ | PROT_WRITE);
  EXPECT_FALSE(arena.write_protected());
  // This write would fault if the pages were still read-only.
  p[0] = 1;
  arena.SetProtection(PROT_READ);
  // Resets while protected; the destructor's check then passes at the end of the test.
  arena.Reset();
  EXPECT_FALSE(arena.write_protected());
  EXPECT_DEATH(ProtectableUnsafeArena(page + 8), "multiple of kPageSize");
}

class Fighter : public Gladiator {
 public:
  explicit Fighter(int* destroyed) : destroyed_(destroyed) {}
  // The count shows that the destructor ran, even where no memory is freed.
  ~Fighter() override { ++*destroyed_; }
  int payload[5] = {};

 private:
  int* destroyed_;
};

TEST(GladiatorTest, HeapAndArena) {
  int destroyed = 0;
  Gladiator* heap = new Fighter(&destroyed);
  delete heap;  // frees through the heap mark
  EXPECT_EQ(destroyed, 1);
  UnsafeArena arena(1024);
  Gladiator* in_arena = new (&arena) Fighter(&destroyed);
  delete in_arena;  // destroyed; the arena keeps the bytes
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
