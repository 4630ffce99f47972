/*
 * Checks callbacks and barrier closures with small functions that append to a caller's vector or
 * string, and with a closure that counts its runs. Permanent callbacks sit in a unique_ptr because
 * their caller owns them, while a barrier is a raw pointer that deletes itself on its last run. So
 * a barrier made here has to be run exactly as often as its count and not touched afterwards.
 */
#include "base/callback.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/barrier_closure.h"
#include "base/context.h"
#include "gtest/gtest.h"

namespace {

void Append(std::vector<std::string>* out, const std::string& s) {
  out->push_back(s);
}

void Join(std::string* out, const std::string& a, int b) {
  *out += a + std::to_string(b);
}

TEST(CallbackTest, PermanentCallbacksRunRepeatedlyAndTouchNoThreadState) {
  // A thread of its own keeps any context of the main thread out of the null check below.
  std::thread t([] {
    std::vector<std::string> seen;
    std::unique_ptr<Callback1<const std::string&>> cb(
        NewPermanentCallback(&Append, &seen));
    EXPECT_TRUE(cb->IsRepeatable());
    cb->Run("a");
    cb->Run("b");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));

    std::string joined;
    std::unique_ptr<Callback2<const std::string&, int>> cb2(
        NewPermanentCallback(&Join, &joined));
    cb2->Run("x", 1);
    cb2->Run("y", 2);
    EXPECT_EQ(joined, "x1y2");
    cb.reset();
    cb2.reset();
    // Building, running and destroying callbacks created no current context.
    EXPECT_EQ(base::internal::MutableCurrentContext::CurrentNoAlloc(), nullptr);
  });
  t.join();
}

// Outlives the barrier in these tests, so the count can still be read once the barrier is gone.
class CountingClosure : public Closure {
 public:
  void Run() override { ++runs; }
  std::atomic<int> runs{0};
};

TEST(BarrierClosureTest, RunsTheWrappedClosureOnTheLastRun) {
  CountingClosure counted;
  Closure* barrier = NewBarrierClosure(3, &counted);
  ASSERT_NE(barrier, nullptr);
  EXPECT_FALSE(barrier->IsRepeatable());
  barrier->Run();
  barrier->Run();
  EXPECT_EQ(counted.runs, 0);
  barrier->Run();  // Deletes the barrier, then runs the closure.
  EXPECT_EQ(counted.runs, 1);

  for (int count : {0, -3}) {
    CountingClosure at_once;
    EXPECT_EQ(NewBarrierClosure(count, &at_once), nullptr);
    EXPECT_EQ(at_once.runs, 1);
  }
}

TEST(BarrierClosureTest, ExactlyOneOfManyThreadsRunsTheClosure) {
  CountingClosure counted;
  constexpr int kThreads = 8;
  Closure* barrier = NewBarrierClosure(kThreads, &counted);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([barrier] { barrier->Run(); });
  }
  // After the joins no thread is still inside Run(), so the count is final.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counted.runs, 1);
}

TEST(ClosureDeathTest, SingleUseClosuresRefuseRepetition) {
  CountingClosure counted;
  Closure* barrier = NewBarrierClosure(2, &counted);
  EXPECT_DEATH(barrier->CheckIsRepeatable(),
               "BarrierClosure is not a repeatable callback!");
  EXPECT_DEATH(CallbackUtils_::FailIsRepeatable("Closure"),
               "A Closure made with NewCallback\\(\\) is not a repeatable "
               "callback!");
  // EXPECT_DEATH runs its statement in a child process, so both runs are still left here; these
  // two free the barrier.
  barrier->Run();
  barrier->Run();
  DoNothing();
  EXPECT_EQ(counted.runs, 1);
}

}  // namespace
