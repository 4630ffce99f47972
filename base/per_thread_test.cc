/*
 * Checks slot privacy, thread-exit destruction and the stack-page cache by running short-lived
 * threads and inspecting the public cache table directly. Keys are static and stay allocated for
 * the life of the process, so the tests draw on one shared supply of slots. Several checks depend
 * on a thread being joined first, because its block is torn down as it exits.
 */
#include "base/per_thread.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

// A key holds its slot's byte offset, so taking it off the slot address gives the start of the
// block: with key 16, the slot at block + 16 leads back to block. Going through Data means a
// thread without a block gets one here.
void** BlockOf(const std::atomic<int32_t>* key) {
  return reinterpret_cast<void**>(reinterpret_cast<char*>(PerThread::Data(key)) -
                                  key->load());
}

bool CacheNames(void** block) {
  for (const PerThread::CacheEntry& e : PerThread::per_thread_cache) {
    if (e.block.load() == block) return true;
  }
  return false;
}

bool CacheHasPage(uintptr_t page) {
  for (const PerThread::CacheEntry& e : PerThread::per_thread_cache) {
    if (e.page.load() == page) return true;
  }
  return false;
}

// The join returns after the thread's exit destructors have run, so callers may check their
// effects straight away.
void RunInThread(const std::function<void()>& body) {
  std::thread t(body);
  t.join();
}

TEST(PerThreadTest, SlotsArePrivateToEachThreadAndKeysAreIdempotent) {
  static std::atomic<int32_t> key;
  PerThread::Allocate(&key, nullptr);
  const int32_t offset = key.load();
  EXPECT_NE(offset, 0);
  PerThread::Allocate(&key, nullptr);
  EXPECT_EQ(key.load(), offset);

  *PerThread::Data(&key) = &key;
  // Sized before the threads start, so the element addresses they store in their slots stay valid.
  std::vector<void*> seen(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&seen, i] {
      seen[i] = PerThread::GetData(&key);  // Fresh thread: nothing yet.
      *PerThread::Data(&key) = &seen[i];
      EXPECT_EQ(PerThread::GetData(&key), &seen[i]);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_THAT(seen, testing::Each(nullptr));
  EXPECT_EQ(PerThread::GetData(&key), &key);
}

TEST(PerThreadTest, GetDataOnAFreshThreadCreatesNothing) {
  static std::atomic<int32_t> key;
  PerThread::Allocate(&key, nullptr);
  RunInThread([] {
    void* value = &value;
    value = PerThread::GetData(&key);
    EXPECT_EQ(value, nullptr);
    const uintptr_t page = reinterpret_cast<uintptr_t>(&value) >> 12;
    // No block, so nothing was cached for this stack.
    EXPECT_FALSE(CacheHasPage(page));
    // The lookup runs in deeper frames, which may already lie on the next lower stack page.
    EXPECT_FALSE(CacheHasPage(page - 1));
  });
}

// Slot destructors are plain function pointers and cannot capture, so they report through these
// globals.
std::vector<std::string>* destroyed;
std::atomic<int32_t> first_key, second_key, sticky_key;
int sticky_calls;

TEST(PerThreadTest, ExitRunsDestructorsInPassesAndForgetsTheBlock) {
  std::vector<std::string> log;
  destroyed = &log;
  // first_key gets the lower slot: a value stored there by second_key's
  // destructor is only seen by the next pass.
  PerThread::Allocate(&first_key, [](void* v) {
    destroyed->push_back(std::string("first:") + static_cast<const char*>(v));
  });
  PerThread::Allocate(&second_key, [](void* v) {
    destroyed->push_back(std::string("second:") + static_cast<const char*>(v));
    *PerThread::Data(&first_key) = const_cast<char*>("late");
  });
  PerThread::Allocate(&sticky_key, [](void* v) {
    ++sticky_calls;
    *PerThread::Data(&sticky_key) = v;  // Never lets go.
  });
  ASSERT_LT(first_key.load(), second_key.load());

  void** block = nullptr;
  sticky_calls = 0;
  RunInThread([&block] {
    *PerThread::Data(&second_key) = const_cast<char*>("v");
    *PerThread::Data(&sticky_key) = &block;
    block = BlockOf(&second_key);
    EXPECT_TRUE(CacheNames(block));
  });
  EXPECT_THAT(log, testing::ElementsAre("second:v", "first:late"));
  EXPECT_EQ(sticky_calls, 4);  // Four passes, then the value is dropped.
  // Only the address is compared; the block itself has been freed by now and must not be read.
  EXPECT_FALSE(CacheNames(block));
}

TEST(PerThreadTest, ACachedBlockOfAnotherThreadIsNeverReturned) {
  static std::atomic<int32_t> key;
  PerThread::Allocate(&key, nullptr);
  *PerThread::Data(&key) = &key;
  void** mine = BlockOf(&key);
  // Pretend the other thread's stack pages (its current one and the one
  // below) are cached with this thread's block, as when two threads share a
  // signal stack.
  std::vector<PerThread::CacheEntry*> planted;
  RunInThread([&] {
    const uintptr_t sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // Two rounds, for sp - 4096 and sp, since the frame that does the lookup may fall on either
    // page.
    for (uintptr_t addr = sp - 4096; addr <= sp; addr += 4096) {
      const uintptr_t page = addr >> 12;
      // Must stay equal to the bucket formula in per_thread.cc, with 4 as the number of ways;
      // otherwise the planted entries land where no lookup for this stack searches. The mask and
      // shift leave a bucket from 0 to 1023, so start is at most 4092.
      const int start =
          static_cast<int>(((page + (addr >> 17)) & 0x7FE0) >> 5) * 4;
      for (int i = 0; i < 4; ++i) {
        PerThread::CacheEntry& e = PerThread::per_thread_cache[start + i];
        uintptr_t expected = 0;
        // Claims a free entry as the real code does: page goes from 0 to 1, then the block is
        // stored, and the real page comes last so that a match never sees a half-written entry.
        if (e.page.compare_exchange_strong(expected, 1)) {
          e.block.store(mine);
          e.page.store(page);
          planted.push_back(&e);
          break;
        }
      }
    }
    ASSERT_EQ(planted.size(), 2u);
    // The planted entry matches the page, but slot 0 of its block names the main thread, so the
    // lookup rejects it and finds no block of this thread's own.
    EXPECT_EQ(PerThread::GetData(&key), nullptr);
    *PerThread::Data(&key) = &planted;
    EXPECT_NE(BlockOf(&key), mine);
    EXPECT_EQ(PerThread::GetData(&key), &planted);
  });
  // Thread exit clears only entries naming the exiting thread's block, and these name the main
  // thread's, so they are undone by hand in the same busy, null, free order.
  for (PerThread::CacheEntry* e : planted) {
    e->page.store(1);
    e->block.store(nullptr);
    e->page.store(0);
  }
  EXPECT_EQ(PerThread::GetData(&key), &key);
}

// The statement runs in a child process, so the keys it uses up are not lost to other tests. Only
// 511 slots can be handed out, so 512 keys must fail, and sooner if earlier tests already hold
// some.
TEST(PerThreadDeathTest, TheLastSlotIsNeverHandedOut) {
  EXPECT_DEATH(
      {
        static std::atomic<int32_t> keys[PerThread::kPerThreadSlots];
        for (std::atomic<int32_t>& k : keys) PerThread::Allocate(&k, nullptr);
      },
      "Check next_free_key < kPerThreadSlots failed: too many PerThread keys "
      "in use");
}

}  // namespace
