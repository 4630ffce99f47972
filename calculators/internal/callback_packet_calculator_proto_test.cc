/*
 * Pins the wire format of the calculator options by parsing hand-built bytes, reading the fields
 * and serializing them back.
 */
#include "calculators/internal/callback_packet_calculator.pb.h"
#include "framework/calculator_options.pb.h"
#include "framework/test_wire_bytes.h"
#include "gtest/gtest.h"

namespace ostrevin {
namespace {

using ::ostrevin::testing::Bytes;
using ::ostrevin::testing::Hex;
using ::ostrevin::testing::Record;

TEST(CallbackPacketCalculatorOptionsTest, ParsedFromNodeOptions) {
  // Extension 245965803 of the node options: pointer type 1, pointer "h".
  const std::string bytes =
      Record(245965803, Bytes({0x08, 0x01, 0x12, 0x01, 'h'}));
  CalculatorOptions options;
  ASSERT_TRUE(options.ParseFromString(bytes));
  // In the extension, 08 01 sets field 1 to the varint 1, and 12 01 'h' sets field 2 to a string
  // of length one.
  const CallbackPacketCalculatorOptions& ext =
      options.GetExtension(CallbackPacketCalculatorOptions::ext);
  EXPECT_EQ(ext.pointer_type(), CallbackPacketCalculatorOptions::VECTOR_PACKET);
  EXPECT_EQ(ext.pointer(), "h");
  EXPECT_EQ(Hex(options.SerializeAsString()), Hex(bytes));
}

TEST(CallbackPacketCalculatorOptionsTest, OutOfRangePointerTypeStaysUnknown) {
  CallbackPacketCalculatorOptions options;
  // The value 3 is no declared pointer type, so the parser keeps it among the unknown fields: the
  // getter falls back to the default, yet serializing still writes 08 03.
  ASSERT_TRUE(options.ParseFromString(Bytes({0x08, 0x03})));
  EXPECT_FALSE(options.has_pointer_type());
  EXPECT_EQ(options.pointer_type(), CallbackPacketCalculatorOptions::UNKNOWN);
  EXPECT_EQ(Hex(options.SerializeAsString()), "08 03");
}

}  // namespace
}  // namespace ostrevin
