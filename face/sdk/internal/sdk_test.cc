/*
 * Tests the start-up gate, the buffer functions and the fatal end on kernel errors; the concurrent
 * start gets a fresh process, because InitSdk takes effect once and cannot be undone.
 */
#include "face/sdk/internal/sdk.h"

#include <thread>
#include <vector>

#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

namespace brambeth_vision_face_sdk {
namespace {

TEST(SdkTest, ConcurrentInitSdkStartsOnceAndAllSeeItDone) {
  base::testing::ExpectInFreshProcess([] {
    EXPECT_FALSE(SdkIsInitialized());
    std::vector<std::thread> threads;
    // One char per thread: the packed bits of a vector<bool> would make the threads' writes a data
    // race.
    std::vector<char> seen(8, 0);
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&seen, i] {
        InitSdk();
        seen[i] = SdkIsInitialized();
      });
    }
    for (std::thread& t : threads) t.join();
    for (char s : seen) EXPECT_TRUE(s);
    // A further call after the start must simply return, and the gate must then let this thread
    // through.
    InitSdk();
    RequireSdkInitialized();
  });
}

// Death tests run first, before any test of this process starts the SDK.
TEST(SdkDeathTest, LoadsBeforeInitSdkEndTheProcess) {
  ASSERT_FALSE(SdkIsInitialized());
  EXPECT_DEATH(RequireSdkInitialized(),
               "SDK was not initialized! Call 'InitSdk' once\\.");
}

TEST(SdkTest, BuffersRefuseNegativeSizes) {
  EXPECT_EQ(MemAlloc(-1), nullptr);
  void* p = MemAlloc(8);
  ASSERT_NE(p, nullptr);
  MemFree(p);
  MemFree(nullptr);
}

TEST(SdkDeathTest, KernelErrorsEndTheProcessWithTheirMessage) {
  EXPECT_DEATH(SdkGuard([] { throw ert_Error("%s", "kernel says no"); }),
               "ert_Error kernel says no");
}

}  // namespace
}  // namespace brambeth_vision_face_sdk
