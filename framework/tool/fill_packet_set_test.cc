/*
 * Checks how FillPacketSet treats absent, valid and empty packets over one fixed set of three int
 * entries. The tests vary the supplied map and whether a counter is passed, which decides between
 * counting and failing.
 */
#include "framework/tool/fill_packet_set.h"

#include <map>
#include <string>

#include "framework/packet.h"
#include "framework/packet_type.h"
#include "framework/tool/tag_map.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace tool {
namespace {

class FillPacketSetTest : public ::testing::Test {
 protected:
  // Three entries under two tags: a is A index 0, b is B index 0 and c is B index 1.
  FillPacketSetTest()
      : types_(*TagMap::Create(std::vector<std::string>{
            "A:a", "B:0:b", "B:1:c"})) {
    for (CollectionItemId id = types_.BeginId(); id < types_.EndId(); ++id) {
      types_.Get(id).Set<int>();
    }
  }
  PacketTypeSet types_;
};

TEST_F(FillPacketSetTest, CountsMissingPacketsWhenAsked) {
  const Packet b = MakePacket<int>(2);
  // A start value other than zero shows that the count is reset: a and c are absent, so the result
  // is 2 and not 9.
  int missing = 7;
  // The extra name matches no entry and is ignored, since the lookup goes from entries to the map.
  auto set = FillPacketSet(types_, {{"b", b}, {"unused", b}}, &missing);
  ASSERT_TRUE(set.ok()) << set.status();
  EXPECT_EQ(missing, 2);
  EXPECT_TRUE((*set)->Tag("A").IsEmpty());
  EXPECT_EQ((*set)->Get("B", 0), b);
  EXPECT_TRUE((*set)->Get("B", 1).IsEmpty());
}

TEST_F(FillPacketSetTest, ReportsEveryMissingOrInvalidPacket) {
  // An empty packet fails its check with INTERNAL, a missing one with
  // INVALID_ARGUMENT.
  auto set = FillPacketSet(types_, {{"b", Packet()}}, nullptr);
  ASSERT_FALSE(set.ok());
  // Mixed codes combine to UNKNOWN.
  EXPECT_EQ(set.status().code(), absl::StatusCode::kUnknown);
  const std::string message(set.status().message());
  EXPECT_EQ(message.rfind("FillPacketSet failed:\n"
                          "Missing input side packet: a\n"
                          "Packet \"b\" with tag \"B\" and index 0 failed "
                          "validation.  Expected a Packet of type: ",
                          0),
            0u)
      << message;
  // Searched for apart from the prefix above, because the type text between the two is not pinned
  // down here.
  EXPECT_NE(message.find("\nMissing input side packet: c"), std::string::npos)
      << message;
}

TEST_F(FillPacketSetTest, OnlyMissingPacketsKeepTheirCode) {
  auto set = FillPacketSet(types_, {}, nullptr);
  EXPECT_EQ(set.status(),
            absl::InvalidArgumentError("FillPacketSet failed:\n"
                                       "Missing input side packet: a\n"
                                       "Missing input side packet: b\n"
                                       "Missing input side packet: c"));
}

}  // namespace
}  // namespace tool
}  // namespace plenthar
