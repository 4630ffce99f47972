// Output propagation of a node, serial and parallel, observed at the input
// stream of a downstream node.

#include "framework/stream_handler/in_order_output_stream_handler.h"

#include <list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_context_manager.h"
#include "framework/calculator_state.h"
#include "framework/input_stream_manager.h"
#include "framework/output_stream_manager.h"
#include "framework/packet.h"
#include "framework/packet_type.h"
#include "framework/stream_handler/default_input_stream_handler.h"
#include "framework/stream_handler/input_stream_handler_fixture.h"
#include "framework/timestamp.h"
#include "framework/tool/tag_map.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using stream_handler_testing::MakeTagMap;

// A downstream input stream that notes which thread delivered each packet.
class RecordingInputStreamHandler : public DefaultInputStreamHandler {
 public:
  using DefaultInputStreamHandler::DefaultInputStreamHandler;

  // Packets are delivered on the thread that runs the propagation, so the id shows which
  // invocation's thread sent them on.
  struct Arrival {
    Timestamp timestamp;
    std::thread::id thread;
  };

  void AddPackets(CollectionItemId id,
                  const std::list<Packet>& packets) override {
    Note(packets);
    DefaultInputStreamHandler::AddPackets(id, packets);
  }
  void MovePackets(CollectionItemId id, std::list<Packet>* packets) override {
    // Noted before the hand-over, because the base class gets a mutable list and may empty it.
    Note(*packets);
    DefaultInputStreamHandler::MovePackets(id, packets);
  }

  // Returns a copy taken under the lock, so callers can walk it while other threads still deliver.
  std::vector<Arrival> Arrivals() {
    absl::MutexLock lock(&mutex_);
    return arrivals_;
  }
  std::vector<Timestamp> Timestamps() {
    std::vector<Timestamp> timestamps;
    for (const Arrival& arrival : Arrivals()) {
      timestamps.push_back(arrival.timestamp);
    }
    return timestamps;
  }

 private:
  void Note(const std::list<Packet>& packets) {
    absl::MutexLock lock(&mutex_);
    for (const Packet& packet : packets) {
      arrivals_.push_back({packet.Timestamp(), std::this_thread::get_id()});
    }
  }

  absl::Mutex mutex_;
  std::vector<Arrival> arrivals_;
};

// An upstream node with one int output "out" feeding one downstream input.
class OutputStreamHandlerTest : public ::testing::Test {
 protected:
  // Wires downstream first and upstream second: the downstream handler is prepared before it
  // becomes a mirror, and the upstream Open at the end already runs against the finished
  // connection. `parallel` goes to both the upstream context manager and its handler, so the two
  // agree; the downstream side stays serial.
  void Build(bool parallel) {
    int_type_.Set<int>();
    ASSERT_TRUE(output_manager_.Initialize("out", &int_type_).ok());
    ASSERT_TRUE(input_manager_.Initialize("out", &int_type_, false).ok());

    // One tag map serves as the downstream's inputs and the upstream's outputs, so id 0 means
    // "out" at both ends.
    auto tag_map = MakeTagMap({"out"});
    downstream_state_ = std::make_unique<CalculatorState>(
        "down", 1, "Sink", node_, nullptr);
    downstream_cc_manager_.Initialize(downstream_state_.get(), tag_map,
                                      MakeTagMap({}), false);
    downstream_ = std::make_unique<RecordingInputStreamHandler>(
        tag_map, &downstream_cc_manager_, ostrevin::OstrevinOptions(), false);
    ASSERT_TRUE(downstream_->InitializeInputStreamManagers(&input_manager_).ok());
    downstream_->PrepareForRun([] {}, [] {}, [](CalculatorContext*) {},
                               [this](absl::Status s) { Error(s); });
    output_manager_.AddMirror(downstream_.get(), CollectionItemId(0));

    state_ = std::make_unique<CalculatorState>("up", 0, "Calculator", node_,
                                               nullptr);
    cc_manager_.Initialize(state_.get(), MakeTagMap({}), tag_map, parallel);
    auto handler = OutputStreamHandlerRegistry::CreateByNameInNamespace(
        "", "InOrderOutputStreamHandler", tag_map, &cc_manager_,
        ostrevin::OstrevinOptions(), parallel);
    ASSERT_TRUE(handler.ok()) << handler.status();
    handler_ = std::move(handler).value();
    ASSERT_TRUE(handler_->InitializeOutputStreamManagers(&output_manager_).ok());
    handler_->PrepareForRun([this](absl::Status s) { Error(s); });
    // The callback goes through handler_, so the handler must exist before the contexts are
    // prepared.
    ASSERT_TRUE(cc_manager_
                    .PrepareForRun([this](CalculatorContext* cc) {
                      return handler_->SetupOutputShards(&cc->Outputs());
                    })
                    .ok());
    // As around the calculator's Open, which emits nothing.
    OutputStreamShardSet* outputs =
        &cc_manager_.GetDefaultCalculatorContext()->Outputs();
    handler_->PrepareOutputs(Timestamp::Unstarted(), outputs);
    handler_->Open(outputs);
  }

  // Both handlers report here, possibly from invocation threads, hence the lock.
  void Error(const absl::Status& status) {
    absl::MutexLock lock(&errors_mutex_);
    errors_.push_back(status);
  }

  // The timestamp of the oldest queued packet, or the stream's bound when the queue is empty.
  Timestamp DownstreamBound() {
    return input_manager_.MinTimestampOrBound(nullptr);
  }

  ostrevin::CalculatorGraphConfig::Node node_;
  PacketType int_type_;
  OutputStreamManager output_manager_;
  InputStreamManager input_manager_;
  std::unique_ptr<CalculatorState> downstream_state_;
  CalculatorContextManager downstream_cc_manager_;
  std::unique_ptr<RecordingInputStreamHandler> downstream_;
  std::unique_ptr<CalculatorState> state_;
  CalculatorContextManager cc_manager_;
  // Declared after the managers it was given pointers to, so it is destroyed before them.
  std::unique_ptr<OutputStreamHandler> handler_;
  absl::Mutex errors_mutex_;
  std::vector<absl::Status> errors_;
};

// Three invocations are held open and released in the order 3, 1, 2, which covers a completion
// that must wait, one that goes out alone and one that takes a waiting successor along.
TEST_F(OutputStreamHandlerTest, ParallelInvocationsLeaveInTimestampOrder) {
  Build(/*parallel=*/true);
  struct Invocation {
    absl::Notification may_finish;
    absl::Notification finished;
    std::thread thread;
  };
  // Notifications can be neither copied nor moved, so a fixed array holds them; the threads also
  // keep references into it.
  Invocation invocations[3];
  for (int t = 1; t <= 3; ++t) {
    // Contexts are prepared here in ascending order, not in the threads, so 1 is at the front
    // whatever the scheduling.
    CalculatorContext* cc = cc_manager_.PrepareCalculatorContext(Timestamp(t));
    cc_manager_.PushInputTimestampToContext(cc, Timestamp(t));
    Invocation& invocation = invocations[t - 1];
    invocation.thread = std::thread([this, cc, t, &invocation] {
      handler_->PrepareOutputs(Timestamp(t), &cc->Outputs());
      cc->Outputs().Index(0).AddPacket(MakePacket<int>(t).At(Timestamp(t)));
      // The packet already sits in the shard, so from here only the completion order is left to
      // the test.
      invocation.may_finish.WaitForNotification();
      handler_->PostProcess(Timestamp(t));
      invocation.finished.Notify();
    });
  }
  // Returns after PostProcess has returned, so the expectations that follow do not race with the
  // propagation.
  auto finish = [&](int t) {
    invocations[t - 1].may_finish.Notify();
    invocations[t - 1].finished.WaitForNotification();
  };

  finish(3);  // 1 and 2 still run: nothing may leave.
  EXPECT_THAT(downstream_->Timestamps(), IsEmpty());
  finish(1);
  EXPECT_THAT(downstream_->Timestamps(), ElementsAre(Timestamp(1)));
  finish(2);  // Releases 2 and the waiting 3, on the thread that ran 2.
  // After 2 is sent, the completed set still holds 3 and the next front context is 3, so the loop
  // runs once more on the same thread.
  const auto arrivals = downstream_->Arrivals();
  ASSERT_EQ(arrivals.size(), 3u);
  EXPECT_THAT(downstream_->Timestamps(),
              ElementsAre(Timestamp(1), Timestamp(2), Timestamp(3)));
  // The ids are compared before the joins, because a joined std::thread reports the default id.
  EXPECT_EQ(arrivals[0].thread, invocations[0].thread.get_id());
  EXPECT_EQ(arrivals[1].thread, invocations[1].thread.get_id());
  EXPECT_EQ(arrivals[2].thread, invocations[1].thread.get_id());
  for (Invocation& invocation : invocations) invocation.thread.join();
  EXPECT_FALSE(cc_manager_.HasActiveContexts());
  EXPECT_EQ(DownstreamBound(), Timestamp(1));  // The oldest queued packet.

  // A task bound with nothing running reaches streams with an offset only.
  handler_->UpdateTaskTimestampBound(Timestamp(10));
  // Packet 3 left the bound at 4, and the task bound of 10 does not move it.
  EXPECT_EQ(output_manager_.NextTimestampBound(), Timestamp(4));
  output_manager_.Spec()->offset_enabled = true;
  output_manager_.Spec()->offset = TimestampDiff(0);
  handler_->UpdateTaskTimestampBound(Timestamp(12));
  EXPECT_EQ(output_manager_.NextTimestampBound(), Timestamp(12));
  absl::MutexLock lock(&errors_mutex_);
  EXPECT_THAT(errors_, IsEmpty());
}

// Serial mode reuses the default context's one set of shards, so PrepareOutputs comes before each
// PostProcess and before Close.
TEST_F(OutputStreamHandlerTest, SerialPropagationAndClose) {
  Build(/*parallel=*/false);
  CalculatorContext* cc = cc_manager_.GetDefaultCalculatorContext();
  OutputStreamShardSet* outputs = &cc->Outputs();

  // Nothing emitted: the stream's bound still reaches the mirror.
  handler_->PrepareOutputs(Timestamp(5), outputs);
  // No packet is queued yet, so DownstreamBound below reads this bound and not a packet timestamp.
  outputs->Index(0).SetNextTimestampBound(Timestamp(7));
  handler_->PostProcess(Timestamp(5));
  EXPECT_EQ(DownstreamBound(), Timestamp(7));

  handler_->PrepareOutputs(Timestamp(8), outputs);
  outputs->Index(0).AddPacket(MakePacket<int>(8).At(Timestamp(8)));
  handler_->PostProcess(Timestamp(8));
  EXPECT_THAT(downstream_->Timestamps(), ElementsAre(Timestamp(8)));

  // Closing with empty shards still ends the stream downstream.
  handler_->PrepareOutputs(Timestamp::Done(), outputs);
  handler_->Close(outputs);
  EXPECT_TRUE(output_manager_.IsClosed());
  int dropped = 0;
  bool done = false;
  // Taking out 8, the last queued packet, is what lets `done` become true on the closed stream;
  // the packet itself and `dropped` are not checked.
  input_manager_.PopPacketAtTimestamp(Timestamp(8), &dropped, &done);
  EXPECT_TRUE(done);
  EXPECT_EQ(handler_->FirstStreamName(), "out");
}

}  // namespace
}  // namespace plenthar
