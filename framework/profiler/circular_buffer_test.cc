// The lock-free event ring: what readers are offered after many laps, lap
// stamp order, and concurrent writers with a reader running alongside.

#include "framework/profiler/circular_buffer.h"

#include <cstdint>
#include <thread>
#include <vector>

#include "absl/synchronization/barrier.h"
#include "absl/synchronization/notification.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

TEST(CircularBufferTest, OffersExactlyTheLastCapacityItems) {
  CircularBuffer<int64_t> buffer(20000, 0.25);
  EXPECT_EQ(buffer.buffer_size(), 25000u);
  EXPECT_EQ(buffer.begin(), buffer.end());
  // Well over two laps of the 25000 slots.
  constexpr uint32_t kPushes = 61234;
  for (uint32_t i = 0; i < kPushes; ++i) buffer.push_back(i);
  EXPECT_EQ(buffer.begin().index(), kPushes - 20000);
  EXPECT_EQ(buffer.end().index(), kPushes);
  uint32_t visited = 0;
  int64_t expected = kPushes - 20000;
  for (auto it = buffer.begin(); it != buffer.end(); ++it, ++expected) {
    ASSERT_EQ(*it, expected);
    ++visited;
  }
  EXPECT_EQ(visited, 20000u);
}

TEST(CircularBufferTest, LapStampsCompareInSevenBitOrder) {
  struct Case {
    uint8_t a, b;
    bool older;
  };
  const Case cases[] = {
      {0, 1, true},    {1, 0, false},  {1, 1, false},  {127, 0, true},
      {0, 127, false}, {1, 65, true},  {1, 66, false}, {64, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CircularBuffer<int>::IsOlder(c.a, c.b), c.older)
        << int(c.a) << " vs " << int(c.b);
  }
}

TEST(CircularBufferTest, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int64_t kPerWriter = 5000;
  CircularBuffer<int64_t> buffer(kWriters * kPerWriter, 0.25);
  absl::Barrier start(kWriters + 1);
  absl::Notification writers_done;

  // A reader walks what is there while the writers fill the ring; every item
  // it sees must be whole and in its writer's order.
  std::thread reader([&] {
    start.Block();
    bool last_pass = false;
    while (!last_pass) {
      last_pass = writers_done.HasBeenNotified();
      std::vector<int64_t> last(kWriters, -1);
      for (auto it = buffer.begin(); it != buffer.end(); ++it) {
        const int64_t item = *it;
        const int writer = static_cast<int>(item / kPerWriter);
        ASSERT_GE(writer, 0);
        ASSERT_LT(writer, kWriters);
        ASSERT_GT(item, last[writer]);
        last[writer] = item;
      }
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      start.Block();
      for (int64_t k = 0; k < kPerWriter; ++k) {
        buffer.push_back(w * kPerWriter + k);
      }
    });
  }
  for (std::thread& t : writers) t.join();
  writers_done.Notify();
  reader.join();

  std::vector<bool> seen(kWriters * kPerWriter, false);
  for (auto it = buffer.begin(); it != buffer.end(); ++it) {
    const int64_t item = *it;
    ASSERT_FALSE(seen[item]) << item;
    seen[item] = true;
  }
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_TRUE(seen[i]) << i;
}

}  // namespace
}  // namespace plenthar
