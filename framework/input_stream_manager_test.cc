// The input stream manager: queueing rules, bounds, selection, queue limits
// and their callbacks, closing, and concurrent producers.

#include "framework/input_stream_manager.h"

#include <atomic>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "framework/packet.h"
#include "framework/packet_type.h"
#include "framework/timestamp.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// The payload repeats the timestamp, so a packet can be told by its value as well as by its time.
// An empty vector gives an empty list, which the tables below use for a queue without packets.
std::list<Packet> IntPackets(const std::vector<int64_t>& timestamps) {
  std::list<Packet> packets;
  for (int64_t t : timestamps) {
    packets.push_back(MakePacket<int>(static_cast<int>(t)).At(Timestamp(t)));
  }
  return packets;
}

// The numbers come in as text because special timestamps print as names, such as
// Timestamp::OneOverPostStream().
std::string MismatchText(const std::string& bound,
                         const std::string& received) {
  return absl::StrCat(
      "Packet timestamp mismatch on a calculator receiving from stream "
      "\"in\". Current minimum expected timestamp is ",
      bound, " but received ", received,
      ". Are you using a custom InputStreamHandler? Note that some "
      "InputStreamHandlers allow timestamps that are not strictly "
      "monotonically increasing. See for example the "
      "ImmediateInputStreamHandler class comment.");
}

// Fixture around a stream named "in" that accepts int packets and starts without a queue limit.
// The two size vectors record the queue size at each report, in order, so a test can check both
// how often a callback ran and at what point. `flags_` gathers the flag address from both
// callbacks.
class InputStreamManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    type_.Set<int>();
    ASSERT_TRUE(manager_.Initialize("in", &type_, false).ok());
    // Both callbacks lock the manager again through QueueSize. Were they called with the mutex
    // held, the thread would lock a std::mutex it already owns, which is undefined behavior and
    // usually hangs.
    manager_.SetQueueSizeCallbacks(
        [this](InputStreamManager* manager, bool* flag) {
          EXPECT_EQ(manager, &manager_);
          // The callback may call back into the manager.
          full_sizes_.push_back(manager->QueueSize());
          flags_.push_back(flag);
        },
        [this](InputStreamManager* manager, bool* flag) {
          EXPECT_EQ(manager, &manager_);
          not_full_sizes_.push_back(manager->QueueSize());
          flags_.push_back(flag);
        });
  }

  // The manager writes through `notify` unconditionally, so a caller that does not care still
  // needs a real address behind it.
  absl::Status Add(const std::vector<int64_t>& timestamps,
                   bool* notify = nullptr) {
    bool ignored;
    return manager_.AddPackets(IntPackets(timestamps),
                               notify ? notify : &ignored);
  }

  absl::Status SetBound(Timestamp bound, bool* notify = nullptr) {
    bool ignored;
    return manager_.SetNextTimestampBound(bound, notify ? notify : &ignored);
  }

  // Pops at `t` and returns the packet's timestamp and emptiness with the
  // dropped count and done flag.
  struct Popped {
    Timestamp timestamp;
    bool empty;
    int dropped;
    bool done;
  };
  // PopPacketAtTimestamp sets both outputs before it looks at the queue, so the struct needs no
  // initial values.
  Popped Pop(Timestamp t) {
    Popped popped;
    const Packet packet =
        manager_.PopPacketAtTimestamp(t, &popped.dropped, &popped.done);
    popped.timestamp = packet.Timestamp();
    popped.empty = packet.IsEmpty();
    return popped;
  }

  PacketType type_;
  InputStreamManager manager_;
  std::vector<size_t> full_sizes_;
  std::vector<size_t> not_full_sizes_;
  std::vector<bool*> flags_;
};

// The first packet at 10 raises the bound to 11, which makes the second one too low. The fresh
// manager has a bound that was only announced, with no packet behind it, and refuses 9 in the same
// way.
TEST_F(InputStreamManagerTest, PacketsMustNotFallBelowTheBound) {
  ASSERT_TRUE(SetBound(Timestamp(10)).ok());
  // At the bound is accepted; the bound then moves one past it.
  EXPECT_TRUE(Add({10}).ok());
  EXPECT_EQ(manager_.QueueSize(), 1u);
  const absl::Status repeated = Add({10});
  EXPECT_EQ(repeated.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(repeated.message(), MismatchText("11", "10"));

  InputStreamManager fresh;
  ASSERT_TRUE(fresh.Initialize("in", &type_, false).ok());
  bool notify = true;
  ASSERT_TRUE(fresh.SetNextTimestampBound(Timestamp(10), &notify).ok());
  // Raising the bound on an empty queue has just set `notify` to true, so the false below shows
  // that the refused call reset it.
  const absl::Status below = fresh.AddPackets(IntPackets({9}), &notify);
  EXPECT_EQ(below.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(below.message(), MismatchText("10", "9"));
  EXPECT_FALSE(notify);
  EXPECT_TRUE(fresh.IsEmpty());
}

TEST_F(InputStreamManagerTest, RefusedPacketsAndWhatStaysQueued) {
  // An error at the third packet keeps the first two and does not notify.
  bool notify = true;
  // The packets at 1 and 3 raise the bound to 2 and then to 4, so 2 is measured against 4.
  const absl::Status out_of_order = Add({1, 3, 2}, &notify);
  EXPECT_EQ(out_of_order.message(), MismatchText("4", "2"));
  EXPECT_FALSE(notify);
  EXPECT_EQ(manager_.QueueSize(), 2u);

  // Timestamp 7 would pass the bound of 4, so only the type can cause the refusal.
  std::list<Packet> wrong_type = {MakePacket<std::string>("x").At(Timestamp(7))};
  const absl::Status type_status = manager_.AddPackets(wrong_type, &notify);
  // The prefix may change the message but not the code, so the code is compared with that of a
  // direct Validate call.
  EXPECT_EQ(type_status.code(), type_.Validate(wrong_type.front()).code());
  EXPECT_THAT(std::string(type_status.message()),
              StartsWith("Packet type mismatch on a calculator receiving from "
                         "stream \"in\": "));

  // A packet made without At carries the Unset timestamp, which is refused before the bound is
  // looked at.
  std::list<Packet> unset = {MakePacket<int>(1)};
  const absl::Status unset_status = manager_.AddPackets(unset, &notify);
  EXPECT_EQ(unset_status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(unset_status.message(),
            "In stream \"in\", timestamp not specified or set to illegal "
            "value: Timestamp::Unset()");
  EXPECT_EQ(manager_.QueueSize(), 2u);
}

TEST_F(InputStreamManagerTest, PostStreamMustBeTheOnlyPacket) {
  bool notify;
  ASSERT_TRUE(Add({1}).ok());
  const absl::Status late = manager_.AddPackets(
      {MakePacket<int>(0).At(Timestamp::PostStream())}, &notify);
  EXPECT_EQ(late.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(late.message(),
            "In stream \"in\", a packet at Timestamp::PostStream() must be the "
            "only Packet in an InputStream.");

  // A new run starts the count again: PostStream first is accepted, and
  // every packet after it fails the bound rule.
  manager_.PrepareForRun();
  EXPECT_TRUE(manager_
                  .AddPackets({MakePacket<int>(0).At(Timestamp::PostStream())},
                              &notify)
                  .ok());
  EXPECT_EQ(Add({5}).message(),
            MismatchText("Timestamp::OneOverPostStream()", "5"));
}

// The flag marks the change and not the presence of packets: two packets in one call notify once,
// a third finds the queue already non-empty, and an empty list changes nothing.
TEST_F(InputStreamManagerTest, NotifyWhenTheQueueBecomesNonEmpty) {
  bool notify = false;
  ASSERT_TRUE(Add({1, 2}, &notify).ok());
  EXPECT_TRUE(notify);
  ASSERT_TRUE(Add({3}, &notify).ok());
  EXPECT_FALSE(notify);
  ASSERT_TRUE(manager_.AddPackets({}, &notify).ok());
  EXPECT_FALSE(notify);
}

// The list holds a copy of `original`, so the queued packet can still be compared with it after
// the move. The list keeps its one entry, now empty.
TEST_F(InputStreamManagerTest, MovePacketsTakesThePacketsOut) {
  Packet original = MakePacket<int>(4).At(Timestamp(4));
  std::list<Packet> packets = {original};
  bool notify = false;
  ASSERT_TRUE(manager_.MovePackets(&packets, &notify).ok());
  EXPECT_TRUE(notify);
  EXPECT_TRUE(packets.front().IsEmpty());
  EXPECT_EQ(manager_.QueueHead(), original);
}

// Each case starts at bound 0, queues its packets and then sets its own bound. Queueing 5 raises
// the bound to 6, so 4 is refused and 6 remains. Queueing 3 raises it to 4, so 10 is accepted, but
// the waiting packet keeps `notify` false.
TEST_F(InputStreamManagerTest, TimestampBoundRules) {
  struct Case {
    const char* name;
    std::vector<int64_t> queued;
    int64_t bound;
    absl::StatusCode code;
    bool notify;
    int64_t resulting_bound;  // MinTimestampOrBound of an emptied queue
  };
  const Case cases[] = {
      {"equal bound", {}, 0, absl::StatusCode::kOk, false, 0},
      {"higher bound, empty queue", {}, 10, absl::StatusCode::kOk, true, 10},
      {"higher bound, queued packet", {3}, 10, absl::StatusCode::kOk, false,
       10},
      {"lower bound", {5}, 4, absl::StatusCode::kUnknown, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager_.PrepareForRun();
    ASSERT_TRUE(SetBound(Timestamp(0)).ok());
    ASSERT_TRUE(Add(c.queued).ok());
    // Starts as the opposite of the expected value, so a call that never writes the flag fails the
    // test.
    bool notify = !c.notify;
    const absl::Status status = SetBound(Timestamp(c.bound), &notify);
    EXPECT_EQ(status.code(), c.code);
    EXPECT_EQ(notify, c.notify);
    // A queued packet would hide the bound from MinTimestampOrBound, so the queue is emptied
    // first. Erasing does not move the bound.
    manager_.ErasePacketsEarlierThan(Timestamp::Max());
    EXPECT_EQ(manager_.MinTimestampOrBound(nullptr), Timestamp(c.resulting_bound));
  }
  // Relies on the last table row, whose refused call left the bound at 6. A row added after it
  // would change the expected text.
  EXPECT_EQ(SetBound(Timestamp(2)).message(),
            "SetNextTimestampBound must be called with a timestamp greater "
            "than or equal to the current bound. In stream \"in\". Current "
            "minimum expected timestamp is 6 but received 2");

  // Without timestamp rules a lower bound is ignored.
  InputStreamManager unordered;
  ASSERT_TRUE(unordered.Initialize("u", &type_, false).ok());
  unordered.DisableTimestamps();
  bool notify = false;
  ASSERT_TRUE(unordered.SetNextTimestampBound(Timestamp(9), &notify).ok());
  // The raise to 9 set `notify`, so the false below shows that the ignored bound cleared it.
  EXPECT_TRUE(unordered.SetNextTimestampBound(Timestamp(3), &notify).ok());
  EXPECT_FALSE(notify);
  EXPECT_EQ(unordered.MinTimestampOrBound(nullptr), Timestamp(9));
  // ... and packets need not increase.
  EXPECT_TRUE(unordered.AddPackets(IntPackets({5, 4}), &notify).ok());
}

// Where nothing is queued, the expected timestamp is one below the bound: 15 gives 14, and Done
// gives Max. A bound of 5 is first raised past the selection to 11 and so gives 10.
TEST_F(InputStreamManagerTest, PopPacketAtTimestamp) {
  struct Case {
    const char* name;
    std::vector<int64_t> queued;
    Timestamp bound;  // set after the packets
    int64_t select;
    Timestamp expected;
    bool empty;
    int dropped;
    bool done;
    size_t left;
  };
  const Case cases[] = {
      {"packet at t after two older ones", {8, 9, 10}, Timestamp(11), 10,
       Timestamp(10), false, 2, false, 0},
      {"nothing at t", {8, 13}, Timestamp(14), 10, Timestamp(12), true, 1,
       false, 1},
      {"empty queue, higher bound", {}, Timestamp(15), 10, Timestamp(14), true,
       0, false, 0},
      {"empty queue, bound below t", {}, Timestamp(5), 10, Timestamp(10), true,
       0, false, 0},
      {"drained, upstream done", {}, Timestamp::Done(), 10, Timestamp::Max(),
       true, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager_.PrepareForRun();
    ASSERT_TRUE(Add(c.queued).ok());
    // Comes after the packets because they all lie below this bound and would be refused the other
    // way round.
    ASSERT_TRUE(SetBound(c.bound).ok());
    const Popped popped = Pop(Timestamp(c.select));
    EXPECT_EQ(popped.timestamp, c.expected);
    EXPECT_EQ(popped.empty, c.empty);
    EXPECT_EQ(popped.dropped, c.dropped);
    EXPECT_EQ(popped.done, c.done);
    EXPECT_EQ(manager_.QueueSize(), c.left);
  }

  // Selecting settles the timestamp: nothing at or below it may arrive.
  manager_.PrepareForRun();
  // The queue is empty here, so the selection alone moves the bound to 21.
  Pop(Timestamp(20));
  EXPECT_EQ(Add({20}).message(), MismatchText("21", "20"));
}

// PopOldestPacket chooses and takes under one lock what PopPacketAtTimestamp
// takes at the oldest packet's timestamp, with the same reports.
TEST_F(InputStreamManagerTest, PopOldestPacket) {
  // Two packets fill the limit of 2. The first pop leaves one, which reports not full, while the
  // watch with mark 0 has to wait for the second pop.
  manager_.SetMaxQueueSize(2);
  ASSERT_TRUE(Add({3, 7}).ok());
  bool drained = false;
  manager_.WatchDrain(0, [&drained] { drained = true; });
  Packet packet;
  Timestamp bound;
  // Starts true so that the first pop has to clear it.
  bool done = true;
  ASSERT_TRUE(manager_.PopOldestPacket(&packet, &bound, &done));
  EXPECT_EQ(packet.Get<int>(), 3);
  EXPECT_EQ(packet.Timestamp(), Timestamp(3));
  EXPECT_FALSE(done);
  EXPECT_THAT(not_full_sizes_, ElementsAre(1u));
  EXPECT_FALSE(drained);
  // The last packet of a stream whose upstream is done ends it.
  ASSERT_TRUE(SetBound(Timestamp::Done()).ok());
  ASSERT_TRUE(manager_.PopOldestPacket(&packet, &bound, &done));
  EXPECT_EQ(packet.Timestamp(), Timestamp(7));
  EXPECT_TRUE(done);
  EXPECT_TRUE(drained);
  // An empty queue gives no packet but the bound.
  packet = Packet();
  // `packet` was emptied just before, so a write to it would show. With nothing queued, only the
  // bound comes back.
  EXPECT_FALSE(manager_.PopOldestPacket(&packet, &bound, &done));
  EXPECT_EQ(bound, Timestamp::Done());
  EXPECT_TRUE(packet.IsEmpty());
  manager_.PrepareForRun();
  ASSERT_TRUE(SetBound(Timestamp(12)).ok());
  EXPECT_FALSE(manager_.PopOldestPacket(&packet, &bound, &done));
  EXPECT_EQ(bound, Timestamp(12));
  EXPECT_FALSE(done);
  // The taken timestamp is selected: selections may not go back past it.
  ASSERT_TRUE(Add({12}).ok());
  ASSERT_TRUE(manager_.PopOldestPacket(&packet, &bound, &done));
  // The pop selected 12, so 11 lies behind the selection point.
  EXPECT_DEATH(Pop(Timestamp(11)), "last_select_timestamp_ <= timestamp");
}

// EXPECT_DEATH runs its statement in a child process, so the abort does not end the test and the
// managers here keep their state. The pattern is matched against the child's error output, which
// contains the condition of the failed CHECK.
TEST_F(InputStreamManagerTest, SelectionMisuseIsFatal) {
  ASSERT_TRUE(Add({1}).ok());
  // The selection point is the timestamp asked for and not that of the packet found, so 4 is
  // refused although the only packet was at 1.
  Pop(Timestamp(5));
  EXPECT_DEATH(Pop(Timestamp(4)), "last_select_timestamp_ <= timestamp");
  bool done;
  EXPECT_DEATH(manager_.PopQueueHead(&done), "!enable_timestamps_");
  InputStreamManager unordered;
  ASSERT_TRUE(unordered.Initialize("u", &type_, false).ok());
  unordered.DisableTimestamps();
  int dropped;
  EXPECT_DEATH(unordered.PopPacketAtTimestamp(Timestamp(1), &dropped, &done),
               "enable_timestamps_");
}

// The packet at 3 after 7 would be refused with timestamps enforced. The first pop is not done
// because 3 is still queued, and the third finds nothing and returns a packet with neither payload
// nor timestamp.
TEST_F(InputStreamManagerTest, PopQueueHeadWithoutTimestamps) {
  InputStreamManager unordered;
  ASSERT_TRUE(unordered.Initialize("u", &type_, false).ok());
  unordered.DisableTimestamps();
  bool notify;
  ASSERT_TRUE(unordered.AddPackets(IntPackets({7, 3}), &notify).ok());
  bool done = true;
  EXPECT_EQ(unordered.PopQueueHead(&done).Timestamp(), Timestamp(7));
  EXPECT_FALSE(done);
  EXPECT_EQ(unordered.PopQueueHead(&done).Timestamp(), Timestamp(3));
  const Packet none = unordered.PopQueueHead(&done);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.Timestamp(), Timestamp::Unset());
}

TEST_F(InputStreamManagerTest, FullCallbacksFireOncePerTransition) {
  manager_.SetMaxQueueSize(2);
  ASSERT_TRUE(Add({1}).ok());
  EXPECT_TRUE(full_sizes_.empty());
  ASSERT_TRUE(Add({2}).ok());
  EXPECT_THAT(full_sizes_, ElementsAre(2u));
  ASSERT_TRUE(Add({3}).ok());  // already full
  EXPECT_THAT(full_sizes_, ElementsAre(2u));
  Pop(Timestamp(1));  // 2 left: still full
  EXPECT_TRUE(not_full_sizes_.empty());
  // Leaves only the packet at 3, one below the limit, so this pop is the one that reports.
  Pop(Timestamp(2));
  EXPECT_THAT(not_full_sizes_, ElementsAre(1u));
  ASSERT_TRUE(Add({4}).ok());
  EXPECT_THAT(full_sizes_, ElementsAre(2u, 2u));

  // Lifting the limit can only report "not full".
  manager_.SetMaxQueueSize(-1);
  EXPECT_THAT(not_full_sizes_, ElementsAre(1u, 2u));
  // Neither setting the same limit again nor adding a packet without a limit flips the fullness,
  // so both vectors stay as they were.
  manager_.SetMaxQueueSize(-1);
  ASSERT_TRUE(Add({5}).ok());
  EXPECT_THAT(not_full_sizes_, ElementsAre(1u, 2u));
  EXPECT_FALSE(manager_.IsFull());
  // Lowering it below the queue size reports "full".
  manager_.SetMaxQueueSize(1);
  EXPECT_THAT(full_sizes_, ElementsAre(2u, 2u, 3u));
  EXPECT_EQ(manager_.MaxQueueSize(), 1);
  // Erasing reports "not full" as well.
  manager_.ErasePacketsEarlierThan(Timestamp(100));
  EXPECT_THAT(not_full_sizes_, ElementsAre(1u, 2u, 0u));

  // Every callback received the same flag, which a new run clears.
  for (bool* flag : flags_) EXPECT_EQ(flag, flags_.front());
  *flags_.front() = true;
  // The manager itself only clears the flag, so the test set it by hand first. The queue limit, in
  // contrast, outlives the new run.
  manager_.PrepareForRun();
  EXPECT_FALSE(*flags_.front());
  EXPECT_EQ(manager_.MaxQueueSize(), 1);
}

TEST_F(InputStreamManagerTest, ClosedStreamIgnoresPacketsAndBounds) {
  ASSERT_TRUE(Add({1}).ok());
  manager_.Close();
  bool notify = true;
  EXPECT_TRUE(Add({2}, &notify).ok());
  EXPECT_FALSE(notify);
  EXPECT_EQ(manager_.QueueSize(), 1u);
  // On an open stream a bound of 0 would be an error here, because the packet at 1 had already
  // raised the bound to 2.
  EXPECT_TRUE(SetBound(Timestamp(0), &notify).ok());
  EXPECT_FALSE(notify);
  manager_.Close();  // a second close changes nothing
  EXPECT_FALSE(manager_.IsDone());
  // Close moved the selection point to Done, so popping at 1 would fail its CHECK. Erasing is not
  // tied to that point and can remove the last packet, which makes the stream done.
  manager_.ErasePacketsEarlierThan(Timestamp(2));
  EXPECT_TRUE(manager_.IsDone());
  EXPECT_EQ(manager_.MinTimestampOrBound(nullptr), Timestamp::Done());

  // A new run reopens it.
  manager_.PrepareForRun();
  EXPECT_TRUE(Add({2}, &notify).ok());
  EXPECT_TRUE(notify);
}

TEST_F(InputStreamManagerTest, HeadersAndQueueQueries) {
  // Timestamp 0 counts as a timestamp like any other, and only Unset is allowed on a header.
  const absl::Status timed = manager_.SetHeader(MakePacket<int>(1).At(Timestamp(0)));
  EXPECT_EQ(timed.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(timed.message(),
            "Headers must not have a timestamp.  Stream: \"in\".");
  const Packet header = MakePacket<int>(2);
  ASSERT_TRUE(manager_.SetHeader(header).ok());
  EXPECT_EQ(manager_.Header(), header);

  // Without packets this gives Unset, while MinTimestampOrBound falls back to the bound, which is
  // PreStream at the start of a run.
  EXPECT_EQ(manager_.GetMinTimestampAmongNLatest(5), Timestamp::Unset());
  bool empty = false;
  EXPECT_EQ(manager_.MinTimestampOrBound(&empty), Timestamp::PreStream());
  EXPECT_TRUE(empty);
  ASSERT_TRUE(Add({3, 4, 5}).ok());
  EXPECT_EQ(manager_.MinTimestampOrBound(&empty), Timestamp(3));
  EXPECT_FALSE(empty);
  EXPECT_EQ(manager_.GetMinTimestampAmongNLatest(5), Timestamp(3));
  EXPECT_EQ(manager_.GetMinTimestampAmongNLatest(1), Timestamp(5));
  EXPECT_EQ(manager_.GetMinTimestampAmongNLatest(0), Timestamp::Unset());
  EXPECT_EQ(manager_.QueueHead().Timestamp(), Timestamp(3));

  manager_.PrepareForRun();
  EXPECT_TRUE(manager_.Header().IsEmpty());
  EXPECT_TRUE(manager_.IsEmpty());
}

// Several producers and one consumer on one stream. Run under the thread
// sanitizer this checks the manager's locking.
TEST(InputStreamManagerThreadsTest, ProducersAndOneConsumer) {
  constexpr int kProducers = 4;
  constexpr int kPacketsEach = 500;
  PacketType type;
  type.Set<int>();

  for (bool ordered : {false, true}) {
    SCOPED_TRACE(ordered ? "timestamps enforced" : "timestamps disabled");
    InputStreamManager manager;
    ASSERT_TRUE(manager.Initialize("shared", &type, false).ok());
    if (!ordered) manager.DisableTimestamps();
    // The limit does not hold producers back. A small one lets the queue cross it in both
    // directions while the threads run.
    manager.SetMaxQueueSize(8);
    std::atomic<int> transitions{0};
    // The callbacks run on whichever thread caused the change, so the counter is atomic. Its value
    // depends on scheduling and is not checked.
    manager.SetQueueSizeCallbacks(
        [&transitions](InputStreamManager* m, bool*) {
          m->IsFull();
          ++transitions;
        },
        [&transitions](InputStreamManager* m, bool*) {
          m->QueueSize();
          ++transitions;
        });

    // With timestamps enforced the producers draw the next timestamp and
    // add it under one lock, so the stream stays ordered; the consumer
    // still races with them.
    absl::Mutex mu;
    int64_t next_timestamp = 0;
    // Raised after a packet is queued and lowered before one is taken, so it never exceeds the
    // packets in the queue, and each pop finds one.
    int available = 0;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      // `p` is captured by value because the loop goes on changing it while the threads run.
      producers.emplace_back([&, p] {
        for (int i = 0; i < kPacketsEach; ++i) {
          bool notify;
          absl::Status status;
          if (ordered) {
            // Covers both the draw and the add. Otherwise one producer could draw 5, another could
            // add 6 first, and the packet at 5 would be refused.
            absl::MutexLock lock(&mu);
            status = manager.AddPackets(
                {MakePacket<int>(p).At(Timestamp(next_timestamp++))}, &notify);
            ++available;
          } else {
            // Producer 1 starts at timestamp 500 and may queue it before producer 0 queues 0. This
            // pass has timestamps disabled, so that order is accepted.
            std::list<Packet> packets = {
                MakePacket<int>(p).At(Timestamp(p * kPacketsEach + i))};
            status = manager.MovePackets(&packets, &notify);
            absl::MutexLock lock(&mu);
            ++available;
          }
          EXPECT_TRUE(status.ok()) << status;
        }
      });
    }

    // The payload is the producer's number, so each slot must end at 500, and a lost or repeated
    // packet shows up as a wrong count.
    std::vector<int> received(kProducers, 0);
    for (int taken = 0; taken < kProducers * kPacketsEach; ++taken) {
      {
        absl::MutexLock lock(&mu);
        // Abseil checks the condition again when another thread releases the mutex, so the
        // producers need no signal call. The plus sign turns the lambda into a plain function
        // pointer.
        mu.Await(absl::Condition(
            +[](int* n) { return *n > 0; }, &available));
        --available;
      }
      bool done;
      Packet packet;
      if (ordered) {
        // Reading the head and popping at it takes the manager's lock twice. The head cannot
        // change in between, because there is one consumer and the producers add only above it, so
        // nothing is dropped.
        const Timestamp head = manager.MinTimestampOrBound(nullptr);
        int dropped;
        packet = manager.PopPacketAtTimestamp(head, &dropped, &done);
        EXPECT_EQ(dropped, 0);
      } else {
        packet = manager.PopQueueHead(&done);
      }
      ASSERT_FALSE(packet.IsEmpty());
      ++received[packet.Get<int>()];
    }
    for (std::thread& t : producers) t.join();
    EXPECT_THAT(received, ::testing::Each(kPacketsEach));
    EXPECT_TRUE(manager.IsEmpty());
  }
}

}  // namespace
}  // namespace plenthar
