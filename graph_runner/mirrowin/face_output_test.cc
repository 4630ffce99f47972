/*
 * Pins the serialized form of FaceOutput by building messages through one helper and comparing
 * them with fixed hex, so a changed field number or type shows up.
 */
#include "graph_runner/mirrowin/face_output.pb.h"

#include <string>

#include "absl/strings/escaping.h"
#include "gtest/gtest.h"

namespace graph_runner {
namespace face {
namespace {

FaceOutput MakeFaceOutput(int left, int top, int width, int height) {
  FaceOutput output;
  output.mutable_box()->set_left(left);
  output.mutable_box()->set_top(top);
  output.mutable_box()->set_width(width);
  output.mutable_box()->set_height(height);
  // Setting an angle to zero still marks it present, so each takes five bytes on the wire.
  output.mutable_pose()->set_first_angle(0.0f);
  output.mutable_pose()->set_second_angle(0.0f);
  return output;
}

TEST(FaceOutputTest, CentredBoxHasTheKnownBytes) {
  EXPECT_EQ(absl::BytesToHexString(
                MakeFaceOutput(160, 120, 320, 240).SerializeAsString()),
            "0a0b08a001107818c00220f001"
            "120a0d000000001500000000");
}

TEST(FaceOutputTest, NegativeCoordinatesUseTenByteVarints) {
  const std::string wire = MakeFaceOutput(-1, 0, 1, 1).SerializeAsString();
  // The box grows by nine bytes for the sign-extended -1.
  EXPECT_EQ(wire.size(), 2u + 17u + 12u);
  // The 13 bytes are the box's tag and length, then tag 08 and its ten-byte varint; length 0x11 is
  // 11 + 2 + 2 + 2.
  EXPECT_EQ(absl::BytesToHexString(wire.substr(0, 13)),
            "0a1108ffffffffffffffffff01");
  FaceOutput parsed;
  ASSERT_TRUE(parsed.ParseFromString(wire));
  EXPECT_EQ(parsed.box().left(), -1);
}

}  // namespace
}  // namespace face
}  // namespace graph_runner
