#include "framework/calculator_options.pb.h"
#include "framework/test_wire_bytes.h"
#include "gpu/gl_context_options.pb.h"
#include "gtest/gtest.h"

namespace ostrevin {
namespace {

using ::ostrevin::testing::Bytes;
using ::ostrevin::testing::Hex;
using ::ostrevin::testing::Record;

TEST(GlContextOptionsTest, ParsedFromNodeOptionsKeepingUnknownFields) {
  // Extension 222332034 of the node options: context name "x" followed by an
  // undeclared field 2.
  const std::string bytes =
      Record(222332034, Bytes({0x0A, 0x01, 'x', 0x10, 0x01}));
  CalculatorOptions options;
  ASSERT_TRUE(options.ParseFromString(bytes));
  ASSERT_TRUE(options.HasExtension(GlContextOptions::ext));
  EXPECT_EQ(options.GetExtension(GlContextOptions::ext).gl_context_name(), "x");
  EXPECT_EQ(Hex(options.SerializeAsString()), Hex(bytes));
}

}  // namespace
}  // namespace ostrevin
