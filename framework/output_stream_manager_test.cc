// The output stream manager: bound computation with offsets, shard resets,
// closing, headers, and propagation to the mirrors.

#include "framework/output_stream_manager.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "framework/calculator_context_manager.h"
#include "framework/input_stream_handler.h"
#include "framework/input_stream_manager.h"
#include "framework/input_stream_shard.h"
#include "framework/output_stream_shard.h"
#include "framework/packet.h"
#include "framework/packet_type.h"
#include "framework/timestamp.h"
#include "framework/tool/tag_map.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

// Gives each test an open int stream named "out" with one shard attached. Errors the stream
// reports are collected in errors_ in the order they occur, so tests can check both their number
// and their text.
class OutputStreamManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    type_.Set<int>();
    ASSERT_TRUE(manager_.Initialize("out", &type_).ok());
    // Initialize leaves the error callback null, and a report would then end the process; this
    // second preparation installs one that records.
    manager_.PrepareForRun(
        [this](absl::Status status) { errors_.push_back(status); });
    // Once is enough for the whole test: later calls to PrepareForRun change the spec's fields but
    // not its address.
    shard_.SetSpec(manager_.Spec());
    manager_.ResetShard(&shard_);
  }

  PacketType type_;
  OutputStreamManager manager_;
  OutputStreamShard shard_;
  std::vector<absl::Status> errors_;
};

// Each row is one invocation whose expected bound is the largest of the shard's bound, the bound
// from the offset and the step past the newest packet. With offset 0, input 7 and a packet at 12
// the candidates are 13, 8 and 13, so 13 wins.
TEST_F(OutputStreamManagerTest, BoundFromOffsetPacketsAndShard) {
  // Used as an offset, this pushes 7 + 1 + offset beyond the ordinary range; the row expects the
  // sum to stop at Max.
  const int64_t kHuge = Timestamp::Max().Value();
  struct Case {
    const char* name;
    bool offset_enabled;
    int64_t offset;
    std::vector<int64_t> packets;
    Timestamp shard_bound;  // Unset: keep what the packets left
    Timestamp input;
    Timestamp expected;
  };
  const Case cases[] = {
      {"offset 0 after input 7", true, 0, {}, Timestamp::Unset(), Timestamp(7),
       Timestamp(8)},
      {"no offset", false, 0, {}, Timestamp::Unset(), Timestamp(7),
       Timestamp::PreStream()},
      {"negative offset after Max", true, -2, {}, Timestamp::Unset(),
       Timestamp::Max(), Timestamp::Max() - TimestampDiff(1)},
      {"offset 0 after Max", true, 0, {}, Timestamp::Unset(), Timestamp::Max(),
       Timestamp::PostStream()},
      {"after PreStream", true, 5, {}, Timestamp::Unset(),
       Timestamp::PreStream(), Timestamp::Min()},
      {"after PostStream", true, 0, {}, Timestamp::Unset(),
       Timestamp::PostStream(), Timestamp::OneOverPostStream()},
      {"Unstarted ignores the offset", true, 0, {}, Timestamp::Unset(),
       Timestamp::Unstarted(), Timestamp::PreStream()},
      {"saturating offset", true, kHuge, {}, Timestamp::Unset(), Timestamp(7),
       Timestamp::Max()},
      {"packet implies its bound", false, 0, {5}, Timestamp::Unset(),
       Timestamp(5), Timestamp(6)},
      {"packet and a separate bound", false, 0, {5}, Timestamp(10),
       Timestamp(5), Timestamp(10)},
      {"packet above the offset bound", true, 0, {12}, Timestamp::Unset(),
       Timestamp(7), Timestamp(13)},
      {"lowered shard bound keeps the packet's", false, 0, {12}, Timestamp(3),
       Timestamp(7), Timestamp(13)},
      {"shard bound above the offset bound", true, 0, {}, Timestamp(20),
       Timestamp(7), Timestamp(20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows share one manager and shard. Preparing again turns off the offset of the row before and
    // puts the bound back to PreStream; the reset after it hands that bound to the shard and drops
    // packets the row before left queued, as nothing is propagated here.
    manager_.PrepareForRun(
        [this](absl::Status status) { errors_.push_back(status); });
    manager_.ResetShard(&shard_);
    if (c.offset_enabled) shard_.SetOffset(TimestampDiff(c.offset));
    for (int64_t t : c.packets) {
      shard_.AddPacket(MakePacket<int>(1).At(Timestamp(t)));
    }
    // This has to follow the packets, because each AddPacket overwrites the shard's bound: a
    // packet at 5 leaves 6, and only then can 10 replace it.
    if (c.shard_bound != Timestamp::Unset()) {
      shard_.SetNextTimestampBound(c.shard_bound);
    }
    EXPECT_EQ(manager_.ComputeOutputTimestampBound(shard_, c.input),
              c.expected);
  }
  EXPECT_TRUE(errors_.empty());
}

// Unset is neither Unstarted nor allowed in a stream, so the computation stops at its first check,
// before the shard is looked at.
TEST_F(OutputStreamManagerTest, InvalidInputTimestampIsReported) {
  EXPECT_EQ(manager_.ComputeOutputTimestampBound(shard_, Timestamp::Unset()),
            Timestamp::Unset());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(errors_[0].message(),
            "Invalid input timestamp to compute the output timestamp bound. "
            "Stream: \"out\", Timestamp: Timestamp::Unset().");
}

TEST_F(OutputStreamManagerTest, RunStateShardsAndClosing) {
  EXPECT_EQ(manager_.NextTimestampBound(), Timestamp::PreStream());
  EXPECT_FALSE(manager_.IsClosed());
  EXPECT_EQ(shard_.NextTimestampBound(), Timestamp::PreStream());

  // Without mirrors propagation still moves the stream's bound and empties
  // the shard.
  shard_.AddPacket(MakePacket<int>(1).At(Timestamp(4)));
  // Bound 9 differs from the 5 that the packet at 4 left in the shard, so the checks below can
  // tell the propagated bound from the shard's own.
  manager_.PropagateUpdatesToMirrors(Timestamp(9), &shard_);
  EXPECT_TRUE(shard_.OutputQueue()->empty());
  EXPECT_EQ(manager_.NextTimestampBound(), Timestamp(9));
  manager_.ResetShard(&shard_);
  EXPECT_EQ(shard_.NextTimestampBound(), Timestamp(9));
  EXPECT_FALSE(shard_.IsClosed());

  // Closing the manager does not touch the shard; it learns of the closing at the next ResetShard.
  manager_.Close();
  EXPECT_TRUE(manager_.IsClosed());
  EXPECT_EQ(manager_.NextTimestampBound(), Timestamp::Done());
  manager_.ResetShard(&shard_);
  EXPECT_TRUE(shard_.IsClosed());
  EXPECT_EQ(shard_.NextTimestampBound(), Timestamp::Done());

  // A new run reopens the stream and forgets header and offset.
  shard_.SetOffset(TimestampDiff(1));
  shard_.SetHeader(MakePacket<int>(0));
  manager_.PrepareForRun(nullptr);
  EXPECT_FALSE(manager_.IsClosed());
  EXPECT_EQ(manager_.NextTimestampBound(), Timestamp::PreStream());
  EXPECT_FALSE(manager_.Spec()->offset_enabled);
  EXPECT_TRUE(manager_.Spec()->header.IsEmpty());
  // The death test runs the call in a child process and matches the text of the failed CHECK,
  // which contains the parameter's name.
  EXPECT_DEATH(manager_.PropagateUpdatesToMirrors(Timestamp(1), nullptr),
               "output_stream_shard");
}

TEST_F(OutputStreamManagerTest, HeaderAndOffsetFreezeAfterOpen) {
  // Before the lock, sending an empty header to no mirrors is a valid call and reports nothing.
  manager_.PropagateHeader();
  EXPECT_TRUE(errors_.empty());
  manager_.LockIntroData();
  shard_.SetHeader(MakePacket<int>(0));
  shard_.SetOffset(TimestampDiff(0));
  manager_.PropagateHeader();
  // One error for each of the three calls made after the lock, in call order.
  ASSERT_EQ(errors_.size(), 3u);
  EXPECT_EQ(errors_[0].message(),
            "SetHeader must be called from Calculator::Open(). Stream: "
            "\"out\".");
  EXPECT_EQ(errors_[1].message(),
            "SetOffset must be called from Calculator::Open(). Stream: "
            "\"out\".");
  EXPECT_EQ(errors_[2].code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(errors_[2].message(),
            "PropagateHeader must be called in CalculatorNode::OpenNode(). "
            "Stream: \"out\".");
  // The rejected calls returned before writing, so the shared spec still has neither header nor
  // offset.
  EXPECT_TRUE(manager_.Spec()->header.IsEmpty());
  EXPECT_FALSE(manager_.Spec()->offset_enabled);

  // The stream is now both locked and closed. SetHeader tests the closed flag first, so the
  // message is the one about closing.
  shard_.Close();
  shard_.SetHeader(MakePacket<int>(0));
  EXPECT_EQ(errors_.back().message(),
            "SetHeader must be called before the stream is closed. Stream: "
            "\"out\".");
}


// The copies a payload went through.
struct CopyCounted {
  // The counter lives outside the payload, so that copies of copies add to the same number. The
  // destructor leaves it alone, which lets payloads still queued in the fixture outlive a counter
  // local to the test.
  explicit CopyCounted(int* copies) : copies(copies) {}
  CopyCounted(const CopyCounted& other) : copies(other.copies) { ++*copies; }
  CopyCounted& operator=(const CopyCounted&) = delete;
  int* copies;
};

// A receiving node with one input stream that records how packets reached
// it: "add" for a copied list, "move" when every packet left the list.
class RecordingHandler : public InputStreamHandler {
 public:
  // The tag map names a single stream, so the only valid id is 0, the one AddReceiver uses.
  RecordingHandler(CalculatorContextManager* context_manager,
                   std::vector<std::string>* calls)
      : InputStreamHandler(tool::TagMap::Create({"in"}).value(),
                           context_manager, ostrevin::OstrevinOptions(),
                           false),
        calls_(calls) {}

  // Never ready, so the node is not run and whatever arrives stays queued for the test to inspect.
  NodeReadiness GetNodeReadiness(Timestamp*) override {
    return NodeReadiness::kNotReady;
  }
  void FillInputSet(Timestamp, InputStreamShardSet*) override {}

  void AddPackets(CollectionItemId id,
                  const std::list<Packet>& packets) override {
    calls_->push_back("add");
    InputStreamHandler::AddPackets(id, packets);
  }
  void MovePackets(CollectionItemId id, std::list<Packet>* packets) override {
    // The base class runs first, because the loop below judges what it left behind: list nodes may
    // remain, but their packets must be empty. A list without nodes counts as moved too.
    InputStreamHandler::MovePackets(id, packets);
    bool all_moved = true;
    for (const Packet& packet : *packets) all_moved &= packet.IsEmpty();
    calls_->push_back(all_moved ? "move" : "move left packets behind");
  }

 private:
  std::vector<std::string>* calls_;
};

class MirrorTest : public OutputStreamManagerTest {
 protected:
  // Adds a receiving node of its own (stream, handler) as a mirror.
  struct Receiver {
    // The handler gets pointers to the context manager and to the call list, and the error
    // callback captures the receiver, so a Receiver must not change its address. It is declared
    // after the stream and the context manager, and is therefore destroyed before them.
    InputStreamManager stream;
    CalculatorContextManager context_manager;
    std::unique_ptr<RecordingHandler> handler;
    std::vector<std::string> calls;
    std::vector<absl::Status> errors;
  };

  // Builds the receiving end from the inside out: the stream, then the handler that serves it,
  // then the run with its callbacks. Only a prepared handler is added as a mirror. The order of
  // calls matters to the tests, as the receiver added last is the one that gets packets by move.
  Receiver* AddReceiver() {
    receivers_.push_back(std::make_unique<Receiver>());
    Receiver* r = receivers_.back().get();
    EXPECT_TRUE(r->stream.Initialize("in", &type_, false).ok());
    r->handler =
        std::make_unique<RecordingHandler>(&r->context_manager, &r->calls);
    EXPECT_TRUE(r->handler->InitializeInputStreamManagers(&r->stream).ok());
    r->handler->PrepareForRun(
        [] {}, [] {}, [](CalculatorContext*) {},
        [r](absl::Status status) { r->errors.push_back(status); });
    // The manager keeps a raw pointer; receivers_ owns the handler.
    manager_.AddMirror(r->handler.get(), CollectionItemId(0));
    return r;
  }

  // The timestamps queued on a receiver and its bound once drained.
  static std::vector<Timestamp> Queued(Receiver* r) {
    std::vector<Timestamp> timestamps;
    while (!r->stream.IsEmpty()) {
      timestamps.push_back(r->stream.QueueHead().Timestamp());
      // Erasing everything before head + 1 removes just the head: for a head at 5, packets earlier
      // than 6. The queue is empty afterwards, so a second call returns only what arrived in
      // between.
      r->stream.ErasePacketsEarlierThan(timestamps.back() + TimestampDiff(1));
    }
    return timestamps;
  }

  // Propagates what the shard holds after an invocation at `input`.
  void Propagate(Timestamp input) {
    // The bound is computed as an argument, before the call starts to empty the queue it depends
    // on. The reset then starts the shard from the new bound, as for a next invocation.
    manager_.PropagateUpdatesToMirrors(
        manager_.ComputeOutputTimestampBound(shard_, input), &shard_);
    manager_.ResetShard(&shard_);
  }

  // Owned through pointers, so a growing vector does not move the receivers themselves. As a
  // member of the derived fixture it is destroyed before type_, to which the receivers' streams
  // were given a pointer.
  std::vector<std::unique_ptr<Receiver>> receivers_;
};

TEST_F(MirrorTest, PacketsAndBoundsReachEveryMirror) {
  Receiver* first = AddReceiver();
  Receiver* last = AddReceiver();

  // A packet at 5 alone: the packet implies bound 6, no bound is sent.
  shard_.AddPacket(MakePacket<int>(1).At(Timestamp(5)));
  Propagate(Timestamp(5));
  EXPECT_THAT(first->calls, ::testing::ElementsAre("add"));
  EXPECT_THAT(last->calls, ::testing::ElementsAre("move"));
  EXPECT_EQ(manager_.NextTimestampBound(), Timestamp(6));

  // A packet at 7 with a separate bound of 10: both are sent.
  shard_.AddPacket(MakePacket<int>(2).At(Timestamp(7)));
  shard_.SetNextTimestampBound(Timestamp(10));
  Propagate(Timestamp(7));
  EXPECT_EQ(manager_.NextTimestampBound(), Timestamp(10));

  // Copied and moved lists must leave the two receivers in the same state.
  for (Receiver* r : {first, last}) {
    EXPECT_THAT(Queued(r), ::testing::ElementsAre(Timestamp(5), Timestamp(7)));
    // Queued() has just drained the stream, so no packet is left to decide the result and the
    // bound shows.
    EXPECT_EQ(r->stream.MinTimestampOrBound(nullptr), Timestamp(10));
    EXPECT_TRUE(r->errors.empty());
  }

  // Nothing new: the unchanged bound goes to every mirror again (and is
  // accepted there as equal).
  Propagate(Timestamp(8));
  // The shard restarted at bound 10 and no offset is declared, so input 8 raises nothing and 10 is
  // sent once more.
  for (Receiver* r : {first, last}) {
    EXPECT_EQ(r->stream.MinTimestampOrBound(nullptr), Timestamp(10));
    EXPECT_TRUE(r->errors.empty());
  }

  // A receiver's own errors go to its node, not to the producer.
  shard_.AddPacket(MakePacket<int>(3).At(Timestamp(9)));
  Propagate(Timestamp(9));
  // The packet at 9 lies below the bound of 10 this receiver already holds. It also implies bound
  // 10, equal to the computed one, so no separate bound follows it.
  ASSERT_EQ(last->errors.size(), 1u);
  EXPECT_THAT(std::string(last->errors[0].message()),
              ::testing::StartsWith("Packet timestamp mismatch"));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(MirrorTest, OffsetBoundReachesTheMirrors) {
  Receiver* r = AddReceiver();
  shard_.SetOffset(TimestampDiff(0));
  Propagate(Timestamp(7));
  // No packet was sent, so the offset alone moved the bound: 7 + 1 + 0.
  EXPECT_EQ(r->stream.MinTimestampOrBound(nullptr), Timestamp(8));
}

TEST_F(MirrorTest, LastMirrorTakesThePayloadWithoutCopies) {
  Receiver* first = AddReceiver();
  Receiver* last = AddReceiver();
  // The fixture's int type would make CheckPacket drop the payload. The spec points at type_, so
  // the change takes effect without a new Initialize.
  type_.SetAny();
  int copies = 0;
  shard_.AddPacket(MakePacket<CopyCounted>(&copies).At(Timestamp(1)));
  Propagate(Timestamp(1));
  // Even the first mirror, served from a copied list, copies packets and not their payload.
  EXPECT_EQ(copies, 0);
  const Packet in_first = first->stream.QueueHead();
  const Packet in_last = last->stream.QueueHead();
  EXPECT_EQ(in_first, in_last);  // one payload, shared
  // Equal addresses show directly that both receivers read the same object.
  EXPECT_EQ(&in_first.Get<CopyCounted>(), &in_last.Get<CopyCounted>());
  EXPECT_THAT(last->calls, ::testing::ElementsAre("move"));
  EXPECT_TRUE(shard_.OutputQueue()->empty());
}

TEST_F(MirrorTest, HeadersLimitsAndClosing) {
  Receiver* first = AddReceiver();
  Receiver* last = AddReceiver();
  const Packet header = MakePacket<int>(42);
  shard_.SetHeader(header);
  // The header has to be set before it is sent, and sent before the lock: afterwards both calls
  // only report an error.
  manager_.PropagateHeader();
  manager_.LockIntroData();
  manager_.SetMaxQueueSize(3);
  for (Receiver* r : {first, last}) {
    EXPECT_EQ(r->stream.Header(), header);
    EXPECT_EQ(r->stream.MaxQueueSize(), 3);
  }

  manager_.Close();
  EXPECT_TRUE(first->stream.IsDone());
  EXPECT_TRUE(last->stream.IsDone());
  // A second close sends nothing: a new run's streams stay open.
  first->stream.PrepareForRun();
  manager_.Close();
  EXPECT_FALSE(first->stream.IsDone());
  EXPECT_DEATH(manager_.AddMirror(nullptr, CollectionItemId(0)),
               "input_stream_handler");
}

}  // namespace
}  // namespace plenthar
