// Copying stream headers from inputs to outputs of the same tag and index.

#include "framework/header_util.h"

#include <vector>

#include "absl/status/status.h"
#include "framework/packet.h"
#include "framework/packet_type.h"
#include "framework/tool/tag_map.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

TEST(CopyInputHeadersToOutputsTest, MatchesTagAndIndex) {
  // The maps differ on purpose: D exists only as an input, C only as an output, and B has two
  // indexes that must not be swapped.
  auto input_map =
      tool::TagMap::Create({"A:a", "B:0:b0", "B:1:b1", "D:d"}).value();
  auto output_map =
      tool::TagMap::Create({"B:0:o0", "B:1:o1", "C:c", "A:oa"}).value();
  InputStreamShardSet inputs(input_map);
  OutputStreamShardSet outputs(output_map);
  PacketType type;
  type.SetAny();
  // Sized once, because the output streams keep pointers to its elements and a later resize could
  // move them.
  std::vector<OutputStreamSpec> specs(outputs.NumEntries());
  for (CollectionItemId id = outputs.BeginId(); id < outputs.EndId(); ++id) {
    specs[id.value()].packet_type = &type;
    specs[id.value()].error_callback = [](absl::Status) {};
    outputs.Get(id).SetSpec(&specs[id.value()]);
  }
  // Packets compare by payload object, so the equalities below show that the very same header was
  // passed on, not just an equal int.
  const Packet header_a = MakePacket<int>(1);
  const Packet header_b1 = MakePacket<int>(2);
  inputs.Get("A", 0).SetHeader(header_a);
  const Packet header_b0 = MakePacket<int>(3);
  inputs.Get("B", 0).SetHeader(header_b0);
  inputs.Get("B", 1).SetHeader(header_b1);
  ASSERT_TRUE(CopyInputHeadersToOutputs(inputs, &outputs).ok());
  EXPECT_EQ(outputs.Get("A", 0).Header(), header_a);
  EXPECT_EQ(outputs.Get("B", 0).Header(), header_b0);
  EXPECT_EQ(outputs.Get("B", 1).Header(), header_b1);
  // No input has tag C, so its header stays unset.
  EXPECT_TRUE(outputs.Get("C", 0).Header().IsEmpty());

  // The legacy form works on the same streams through pointers.
  InputStreamSet legacy_inputs(input_map);
  OutputStreamSet legacy_outputs(output_map);
  // The legacy sets hold pointers that must be filled in by hand; ids agree because each pair of
  // sets shares a tag map.
  for (CollectionItemId id = inputs.BeginId(); id < inputs.EndId(); ++id) {
    legacy_inputs.GetPtr(id) = &inputs.Get(id);
  }
  for (CollectionItemId id = outputs.BeginId(); id < outputs.EndId(); ++id) {
    legacy_outputs.GetPtr(id) = &outputs.Get(id);
  }
  // A gets a different header, so the final check cannot pass on what the first copy left behind.
  inputs.Get("A", 0).SetHeader(header_b1);
  ASSERT_TRUE(CopyInputHeadersToOutputs(legacy_inputs, &legacy_outputs).ok());
  EXPECT_EQ(outputs.Get("A", 0).Header(), header_b1);
}

}  // namespace
}  // namespace plenthar
