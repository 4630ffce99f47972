/*
 * Exercises the once wrappers through counters that the initialisers bump: eight threads racing on
 * one word, a word that is already done, two independent words, and one initialiser that starts
 * another.
 */
#include "base/once.h"

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

std::atomic<int> g_runs{0};
std::atomic<bool> g_finished{false};

void SlowInit() {
  g_runs.fetch_add(1);
  // The sleep keeps the word in its running state long enough for other threads to arrive and have
  // to wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  g_finished.store(true);
}

TEST(ZandroOnceInitTest, ManyThreadsRunTheFunctionOnceAndWaitForIt) {
  g_runs = 0;
  g_finished = false;
  std::atomic<uint32_t> once{0};
  std::atomic<int> saw_unfinished{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      ZandroOnceInit(&once, SlowInit);
      if (!g_finished.load()) saw_unfinished.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_runs.load(), 1);
  EXPECT_EQ(saw_unfinished.load(), 0);
  EXPECT_EQ(once.load(), kZandroOnceDone);
}

int g_count = 0;
void Count() { ++g_count; }

TEST(ZandroOnceInitTest, DoneWordSkipsAndEachWordRunsOnce) {
  g_count = 0;
  // Starting at the done value makes the acquire load return early, so Count is not called.
  std::atomic<uint32_t> done{kZandroOnceDone};
  ZandroOnceInit(&done, Count);
  EXPECT_EQ(g_count, 0);

  std::atomic<uint32_t> a{0};
  std::atomic<uint32_t> b{0};
  ZandroOnceInit(&a, Count);
  ZandroOnceInit(&a, Count);
  ZandroOnceInitLowLevel(&b, Count,
                         absl::base_internal::SCHEDULE_KERNEL_ONLY);
  ZandroOnceInit(&b, Count);
  // Word a contributes one run and word b one, whichever wrapper came first.
  EXPECT_EQ(g_count, 2);
}

std::atomic<uint32_t> g_inner{0};
int g_nested = 0;
void Inner() { g_nested += 10; }
void Outer() {
  ZandroOnceInit(&g_inner, Inner);
  g_nested += 1;
}

TEST(ZandroOnceInitTest, InitialiserMayInitialiseAnotherWord) {
  // The word outlives the test, so a repeated run would find it done and skip Inner.
  g_inner = 0;
  g_nested = 0;
  std::atomic<uint32_t> outer{0};
  ZandroOnceInit(&outer, Outer);
  EXPECT_EQ(g_nested, 11);
}

}  // namespace
