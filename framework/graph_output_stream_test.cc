/*
 * Exercises the observer, the poller and the poller handle by pushing packets straight into the
 * mirror's handler, with no graph running. The base fixture finds that handler through the output
 * manager, so a test must initialize its observer or poller before it sends. Observer tests call
 * Notify by hand, which lets them inspect the queue between deliveries. The poller fixture instead
 * wires the notification callback to the poller's own Notify, so sending wakes a blocked Next.
 */
#include "framework/graph_output_stream.h"

#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "framework/output_stream_manager.h"
#include "framework/packet.h"
#include "framework/packet_type.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace internal {
namespace {

using ::testing::ElementsAre;

// The value doubles as the timestamp, so IntAt(7) holds 7 at Timestamp(7) and the tests send
// rising values.
Packet IntAt(int value) { return MakePacket<int>(value).At(Timestamp(value)); }

// One output stream of a graph with a graph output stream attached; packets
// reach the mirror the way the output stream hands them on.
class GraphOutputStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    any_type_.SetAny();
    ASSERT_TRUE(output_manager_.Initialize("out", &any_type_).ok());
  }

  // Needs an observer or poller that is already attached; the tests attach one at most, so index 0
  // is the right one.
  InputStreamHandler* Mirror() {
    return output_manager_.Mirrors().at(0).input_stream_handler;
  }
  void Send(const std::vector<int>& values) {
    std::list<Packet> packets;
    for (int value : values) packets.push_back(IntAt(value));
    // The whole list goes in with one call, which is why three packets cause a single notification
    // in the observer test.
    Mirror()->AddPackets(CollectionItemId(0), packets);
  }

  // The output manager receives this by pointer; being declared first, it is destroyed after the
  // manager.
  PacketType any_type_;
  OutputStreamManager output_manager_;
  std::vector<absl::Status> errors_;
  int notifications_ = 0;
};

TEST_F(GraphOutputStreamTest, InitializeNeedsAnOutputStream) {
  OutputStreamObserver observer;
  absl::Status status = observer.Initialize(
      "out", &any_type_, [](const Packet&) { return absl::OkStatus(); },
      nullptr);
  // A failed RET_CHECK yields an internal error.
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  OutputStreamPollerImpl poller;
  EXPECT_FALSE(poller.Initialize("out", &any_type_, nullptr, nullptr).ok());
}

TEST_F(GraphOutputStreamTest, ObserverFailureLeavesLaterPacketsQueued) {
  std::vector<int> seen;
  bool fail_on_two = true;
  OutputStreamObserver observer;
  ASSERT_TRUE(observer
                  .Initialize(
                      "out", &any_type_,
                      [&](const Packet& packet) {
                        seen.push_back(packet.Get<int>());
                        // The flag is captured by reference, so the test can make the same
                        // callback accept packets later.
                        if (fail_on_two && packet.Get<int>() == 2) {
                          return absl::InternalError("rejected 2");
                        }
                        return absl::OkStatus();
                      },
                      &output_manager_)
                  .ok());
  observer.PrepareForRun([&] { ++notifications_; },
                         [&](absl::Status s) { errors_.push_back(s); });

  Send({1, 2, 3});
  EXPECT_EQ(notifications_, 1);
  absl::Status status = observer.Notify();
  EXPECT_EQ(status.message(), "rejected 2");
  EXPECT_THAT(seen, ElementsAre(1, 2));
  // Packet 2 was popped before its callback failed, so only 3 is left and the next Notify does not
  // repeat 2.
  EXPECT_EQ(observer.input_stream()->QueueSize(), 1u);

  fail_on_two = false;
  EXPECT_TRUE(observer.Notify().ok());
  EXPECT_THAT(seen, ElementsAre(1, 2, 3));
  // Nothing queued: a further notification delivers nothing.
  EXPECT_TRUE(observer.Notify().ok());
  EXPECT_THAT(seen, ElementsAre(1, 2, 3));
  EXPECT_TRUE(errors_.empty());
}

class PollerTest : public GraphOutputStreamTest {
 protected:
  void SetUp() override {
    GraphOutputStreamTest::SetUp();
    poller_ = std::make_shared<OutputStreamPollerImpl>();
    ASSERT_TRUE(poller_
                    ->Initialize("out", &any_type_,
                                 [this](InputStreamManager* stream, bool*) {
                                   // The same callback reports both events, so it records the
                                   // stream's state at the moment of the call.
                                   full_reports_.push_back(stream->IsFull());
                                 },
                                 &output_manager_)
                    .ok());
    // Send thus reaches Notify on the sending thread.
    poller_->PrepareForRun([this] { poller_->Notify().IgnoreError(); },
                           [this](absl::Status s) { errors_.push_back(s); });
  }

  std::shared_ptr<OutputStreamPollerImpl> poller_;
  std::vector<bool> full_reports_;
};

TEST_F(PollerTest, NextReturnsPacketsThenFalseWhenDone) {
  Send({1, 2});
  EXPECT_EQ(poller_->QueueSize(), 2);
  Packet packet;
  ASSERT_TRUE(poller_->Next(&packet));
  EXPECT_EQ(packet.Get<int>(), 1);
  ASSERT_TRUE(poller_->Next(&packet));
  EXPECT_EQ(packet.Get<int>(), 2);
  // The queue is empty by now, so without the Done bound the next call would block forever.
  Mirror()->SetNextTimestampBound(CollectionItemId(0), Timestamp::Done());
  EXPECT_FALSE(poller_->Next(&packet));
}

TEST_F(PollerTest, DrainsAfterErrorThenReturnsFalse) {
  Send({1, 2});
  // The error comes while 1 and 2 are still queued; both must be returned before Next gives false.
  poller_->NotifyError();
  Packet packet;
  ASSERT_TRUE(poller_->Next(&packet));
  EXPECT_EQ(packet.Get<int>(), 1);
  ASSERT_TRUE(poller_->Next(&packet));
  EXPECT_EQ(packet.Get<int>(), 2);
  EXPECT_FALSE(poller_->Next(&packet));
  // A new run forgets the error.
  poller_->Reset();
  Send({5});
  ASSERT_TRUE(poller_->Next(&packet));
  EXPECT_EQ(packet.Get<int>(), 5);
}

TEST_F(PollerTest, NextWaitsForTheNextPacket) {
  Packet packet;
  bool got = false;
  // Either order passes: if Send runs first Next finds the packet at once, otherwise it waits and
  // is woken.
  std::thread reader([&] { got = poller_->Next(&packet); });
  Send({7});
  // The join also makes the reader's writes to got and packet visible to the checks below.
  reader.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(packet.Get<int>(), 7);
}

TEST_F(PollerTest, ErrorWakesAWaitingReader) {
  Packet packet;
  // Starts as true, so the final false can only come from Next.
  bool got = true;
  std::thread reader([&] { got = poller_->Next(&packet); });
  poller_->NotifyError();
  reader.join();
  EXPECT_FALSE(got);
}

TEST_F(PollerTest, QueueLimitReportsFullAndNotFull) {
  poller_->SetMaxQueueSize(-1);
  Send({1, 2, 3});
  EXPECT_TRUE(full_reports_.empty());
  Packet packet;
  // Empties the queue so that only 4 and 5 count towards the limit of 2 set next.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(poller_->Next(&packet));

  poller_->SetMaxQueueSize(2);
  Send({4, 5});
  ASSERT_FALSE(full_reports_.empty());
  EXPECT_TRUE(full_reports_.back());
  ASSERT_TRUE(poller_->Next(&packet));
  // One pop takes the queue from 2 to 1, below the limit, and the latest report must say not full.
  EXPECT_FALSE(full_reports_.back());
}

TEST_F(PollerTest, NegativeQueueSizeBelowMinusOneIsFatal) {
  // The threadsafe style runs the death test in a freshly started copy of the test binary instead
  // of a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(poller_->SetMaxQueueSize(-2),
               "Max queue size must be either -1 or non-negative.");
}

TEST_F(PollerTest, HandleOutlivingThePoller) {
  OutputStreamPoller handle(poller_);
  Send({3});
  EXPECT_EQ(handle.QueueSize(), 1);
  Packet packet;
  ASSERT_TRUE(handle.Next(&packet));
  EXPECT_EQ(packet.Get<int>(), 3);
  // The handle holds only a weak pointer, so this destroys the poller. The output manager still
  // has the raw mirror pointer, so nothing may be sent afterwards.
  poller_.reset();
  EXPECT_EQ(handle.QueueSize(), 0);
  EXPECT_FALSE(handle.Next(&packet));
  handle.Reset();
  handle.SetMaxQueueSize(4);
}

}  // namespace
}  // namespace internal
}  // namespace plenthar
