#include "Kernel/common/src/FaceTopology/Detector.h"

#include "Kernel/common/src/FaceTopology/testing/SyntheticFace.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// A detector that implements nothing of its own.
class Bare : public vtp_Detector {};

TEST(DetectorBaseTest, UnimplementedProcessConversionAndEquality) {
  vtp_init();
  Bare bare;
  EXPECT_FALSE(bare.allowMirroring());
  eim_ByteImage image;
  vtp_Detection d;
  EXPECT_EQ(errorText([&] { bare.process(image, egp_SpatialGraph(), d); }),
            "ert_Error float vtp_Detector::process( const eim_Image& imageA, "
            "const egp_SpatialGraph& graphA, vtp_Detection& detectionA ) "
            "const:\nFunction is not available in vtp_Detector");
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(bare) = d; }),
            "ert_Error ebs_Object& vtp_Detector::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vtp_Detection&' into "
            "'vtp_Detector&'");
  // Through the base, a detector takes a detector's settings by its own
  // typed assignment; any two detectors compare equal.
  vtp_testing::ShiftDetector a, b;
  a.scoreE = 4;
  static_cast<ebs_Object&>(b) = static_cast<const ebs_Object&>(a);
  EXPECT_EQ(b.scoreE, 4);
  EXPECT_TRUE(bare == a);
}

}  // namespace
