#include "face_detector/proto/face.pb.h"

#include <string>

#include "gtest/gtest.h"

namespace sorvenda {
namespace {

TEST(FaceTest, UnsetLandmarkTypeIsUnknownNotLeftEye) {
  Face::Landmark landmark;
  EXPECT_EQ(landmark.type(), Face::Landmark::LANDMARK_UNKNOWN);
  EXPECT_EQ(static_cast<int>(landmark.type()), 15000);
  EXPECT_EQ(landmark.visibility(), Face::Landmark::VISIBILITY_UNKNOWN);
  EXPECT_EQ(Face::Attribute().type(), Face::Attribute::TYPE_UNKNOWN);
}

TEST(FaceTest, OpaqueEmbeddingsAndUnknownEnumsSurviveRoundTrip) {
  // A face whose fields are in field-number order: score 1.0, one embedding
  // (its own bytes are foreign to us), one attribute of type 4 (no such
  // type) named "x".
  const std::string wire(
      "\x1d\x00\x00\x80\x3f"
      "\x3a\x04\x0a\x02\x01\x02"
      "\x42\x05\x08\x04\x12\x01x",
      18);
  Face face;
  ASSERT_TRUE(face.ParseFromString(wire));
  ASSERT_EQ(face.embedding_size(), 1);
  EXPECT_EQ(face.embedding(0), std::string("\x0a\x02\x01\x02", 4));
  ASSERT_EQ(face.attribute_size(), 1);
  EXPECT_FALSE(face.attribute(0).has_type());
  EXPECT_EQ(face.attribute(0).name(), "x");

  // The attribute writes its known field first, then the kept number.
  const std::string written = face.SerializeAsString();
  EXPECT_EQ(written, std::string("\x1d\x00\x00\x80\x3f"
                                 "\x3a\x04\x0a\x02\x01\x02"
                                 "\x42\x05\x12\x01x\x08\x04",
                                 18));
  Face again;
  ASSERT_TRUE(again.ParseFromString(written));
  EXPECT_EQ(again.SerializeAsString(), written);
}

TEST(FaceTest, TypeNamesCarryThePackage) {
  EXPECT_EQ(Faces().GetTypeName(), "sorvenda.Faces");
  EXPECT_EQ(Face().GetTypeName(), "sorvenda.Face");
  EXPECT_EQ(Face::BoundingBox().GetTypeName(), "sorvenda.Face.BoundingBox");
  EXPECT_EQ(Face::Landmark().GetTypeName(), "sorvenda.Face.Landmark");
  EXPECT_EQ(Face::Attribute().GetTypeName(), "sorvenda.Face.Attribute");
}

}  // namespace
}  // namespace sorvenda
