// Test-only: one node's input side driven through an input stream handler
// made by name, as a node drives it. Shared by the handler tests here.

#ifndef FRAMEWORK_STREAM_HANDLER_INPUT_STREAM_HANDLER_FIXTURE_H_
#define FRAMEWORK_STREAM_HANDLER_INPUT_STREAM_HANDLER_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "absl/strings/str_join.h"
#include "framework/calculator.pb.h"
#include "framework/calculator_context_manager.h"
#include "framework/calculator_state.h"
#include "framework/input_stream_handler.h"
#include "framework/input_stream_manager.h"
#include "framework/packet.h"
#include "framework/packet_type.h"
#include "framework/timestamp.h"
#include "framework/tool/tag_map.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace stream_handler_testing {

// Bad names abort through CHECK, since a gtest ASSERT needs a function that returns void. An empty
// list gives the map for a side without streams.
inline std::shared_ptr<tool::TagMap> MakeTagMap(
    const std::vector<std::string>& names) {
  auto tag_map = tool::TagMap::Create(names);
  CHECK(tag_map.ok()) << tag_map.status();
  return *tag_map;
}

// Streams of ints named by `names`, a context manager running one invocation
// at a time, and the handler `handler_name` made through the registry.
class InputStreamHandlerFixture : public ::testing::Test {
 protected:
  // Sets up the node in dependency order: tag map, stream managers, context manager, handler, then
  // both PrepareForRun calls. It returns void so that the ASSERT macros can leave it early.
  void BuildHandler(const std::string& handler_name,
                    const std::vector<std::string>& names,
                    const ostrevin::OstrevinOptions& options = {},
                    const std::vector<bool>& back_edges = {},
                    bool process_timestamp_bounds = false) {
    tag_map_ = MakeTagMap(names);
    int_type_.Set<int>();
    managers_ = std::make_unique<InputStreamManager[]>(names.size());
    for (int i = 0; i < tag_map_->NumEntries(); ++i) {
      // `back_edges` may be shorter than `names`, so the index is tested first: {false, true} with
      // three streams makes only stream 1 a back edge.
      const bool back_edge = i < static_cast<int>(back_edges.size()) &&
                             back_edges[i];
      // The name comes from the tag map, not from `names`, so manager i matches entry i of the
      // map.
      ASSERT_TRUE(managers_[i]
                      .Initialize(tag_map_->Names()[i], &int_type_, back_edge)
                      .ok());
    }
    state_ = std::make_unique<CalculatorState>("node", 0, "Calculator", node_,
                                               nullptr);
    cc_manager_.Initialize(state_.get(), tag_map_, MakeTagMap({}), false);
    auto handler = InputStreamHandlerRegistry::CreateByNameInNamespace(
        "", handler_name, tag_map_, &cc_manager_, options, false);
    ASSERT_TRUE(handler.ok()) << handler.status();
    handler_ = std::move(handler).value();
    handler_->SetProcessTimestampBounds(process_timestamp_bounds);
    ASSERT_TRUE(handler_->InitializeInputStreamManagers(managers_.get()).ok());
    // The callbacks only count or record. A scheduled context is not run; the test takes it from
    // scheduled_ and can read it with TakeInputs.
    handler_->PrepareForRun(
        [this] { ++headers_ready_calls_; }, [this] { ++notifications_; },
        [this](CalculatorContext* cc) { scheduled_.push_back(cc); },
        [this](absl::Status status) { errors_.push_back(status); });
    // Contexts get their input shards through handler_, which therefore has to exist by now.
    ASSERT_TRUE(cc_manager_
                    .PrepareForRun([this](CalculatorContext* cc) {
                      return handler_->SetupInputShards(&cc->Inputs());
                    })
                    .ok());
  }

  CollectionItemId Id(const std::string& tag) const {
    return tag_map_->GetId(tag, 0);
  }
  // The packet's value repeats its timestamp, so a packet that lands in the wrong input set shows
  // up in TakeInputs; this holds for timestamps that fit an int.
  void Add(const std::string& tag, int64_t timestamp) {
    handler_->AddPackets(Id(tag), {MakePacket<int>(static_cast<int>(timestamp))
                                       .At(Timestamp(timestamp))});
  }
  void Bound(const std::string& tag, Timestamp bound) {
    handler_->SetNextTimestampBound(Id(tag), bound);
  }

  // Runs one scheduling pass with room for `max_allowance` invocations.
  bool Schedule(Timestamp* input_bound, int max_allowance = 1) {
    return handler_->ScheduleInvocations(max_allowance, input_bound);
  }

  // The input set of `cc` at its current timestamp as "tag=value@ts" per
  // stream ("tag=empty@ts" for an empty packet), then consumed.
  std::string TakeInputs(CalculatorContext* cc) {
    std::vector<std::string> parts;
    // The context's own timestamp leads the string, ahead of the streams, so a set taken at the
    // wrong time is visible even when its packets are empty.
    parts.push_back(cc->InputTimestamp().DebugString());
    for (CollectionItemId id = cc->Inputs().BeginId();
         id < cc->Inputs().EndId(); ++id) {
      const Packet& packet = cc->Inputs().Get(id).Value();
      // A stream that has ended also gets " done" after its timestamp.
      parts.push_back(absl::StrCat(
          tag_map_->TagAndIndexFromId(id).first, "=",
          packet.IsEmpty() ? "empty" : absl::StrCat(packet.Get<int>()), "@",
          packet.Timestamp().DebugString(),
          cc->Inputs().Get(id).IsDone() ? " done" : ""));
    }
    // Cleared last, because the loop above reads the packets out of the context.
    handler_->ClearCurrentInputs(cc);
    return absl::StrJoin(parts, " ");
  }

  ostrevin::CalculatorGraphConfig::Node node_;
  std::shared_ptr<tool::TagMap> tag_map_;
  PacketType int_type_;
  std::unique_ptr<InputStreamManager[]> managers_;
  std::unique_ptr<CalculatorState> state_;
  CalculatorContextManager cc_manager_;
  // Destroyed before the managers declared above it, to which it was given pointers.
  std::unique_ptr<InputStreamHandler> handler_;
  // Not owned; kept in the order in which the handler scheduled them.
  std::vector<CalculatorContext*> scheduled_;
  std::vector<absl::Status> errors_;
  int headers_ready_calls_ = 0;
  int notifications_ = 0;
};

}  // namespace stream_handler_testing
}  // namespace plenthar

#endif  // FRAMEWORK_STREAM_HANDLER_INPUT_STREAM_HANDLER_FIXTURE_H_
