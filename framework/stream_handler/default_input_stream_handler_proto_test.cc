/*
 * Checks that the batch size survives parsing and serializing as an extension of the handler
 * options, and what it reads as when left out.
 */
#include "framework/ostrevin_options.pb.h"
#include "framework/stream_handler/default_input_stream_handler.pb.h"
#include "framework/test_wire_bytes.h"
#include "gtest/gtest.h"

namespace ostrevin {
namespace {

using ::ostrevin::testing::Bytes;
using ::ostrevin::testing::Hex;
using ::ostrevin::testing::Record;

TEST(DefaultInputStreamHandlerOptionsTest, ParsedFromHandlerOptions) {
  // Extension 164312821 of the handler options, batch size 4.
  const std::string bytes = Record(164312821, Bytes({0x08, 0x04}));
  OstrevinOptions options;
  ASSERT_TRUE(options.ParseFromString(bytes));
  ASSERT_TRUE(options.HasExtension(DefaultInputStreamHandlerOptions::ext));
  EXPECT_EQ(
      options.GetExtension(DefaultInputStreamHandlerOptions::ext).batch_size(),
      4);
  // Writing the parsed options back must give the same bytes, so nothing was lost or added on the
  // way.
  EXPECT_EQ(Hex(options.SerializeAsString()), Hex(bytes));

  // Present but empty: the batch size reads as 1.
  OstrevinOptions empty_extension;
  ASSERT_TRUE(empty_extension.ParseFromString(Record(164312821, "")));
  const DefaultInputStreamHandlerOptions& ext =
      empty_extension.GetExtension(DefaultInputStreamHandlerOptions::ext);
  // The field itself is absent, so the 1 below is its default and not a parsed value.
  EXPECT_FALSE(ext.has_batch_size());
  EXPECT_EQ(ext.batch_size(), 1);
}

}  // namespace
}  // namespace ostrevin
