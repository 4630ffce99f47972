#include "Kernel/common/src/Basic/testing/ToyModule.h"

#include <memory>

#include "Kernel/common/src/Basic/ClassRegistry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

// The toy module's list is all it registers: the all-rows test takes it.
EBS_CLASS_MODULE_TEST(Toy, e30_classModuleG);

namespace {

using kernel_testing::errorText;
using kernel_testing::text;

TEST(ToyModuleTest, ClassesCarryTheirOwnModulesIds) {
  e30_init();
  EXPECT_EQ(e30_numberOfClasses(), 4);
  EXPECT_EQ(e30_TOY_POINT_ID, (30u << 12) + 3);
  EXPECT_EQ(&ebs_classId("e30_ToyArr"), &e30_classIdArrG[1]);
  e30_ToyArr arr;
  arr.add(7).add(-3);
  EXPECT_EQ(arr.pid().idE, e30_TOY_ARR_ID);
  EXPECT_EQ(text(arr), "e30_ToyArr size = 2 ( 7, -3 )");
  EXPECT_TRUE(arr.is(ebs_classId("ebs_Object")));

  e30_ToyPoint point;
  point.xE = 1.5f;
  EXPECT_TRUE(point.is(e30_TOY_SHAPE_ID));
  EXPECT_EQ(text(point), "e30_ToyPoint x = 1.5\ny = 0\n");

  // The frame's converting assignment: the same class is copied, any other
  // is refused with the standard text.
  std::unique_ptr<ebs_Object> copy(e30_create(e30_TOY_POINT_ID));
  *copy = point;
  EXPECT_TRUE(*copy == point);
  EXPECT_EQ(errorText([&] { *copy = arr; }),
            "ert_Error ebs_Object& e30_ToyPoint::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'e30_ToyArr&' into "
            "'e30_ToyPoint&'");
  e30_ToyArr other(arr);
  EXPECT_EQ(other, arr);
  EXPECT_EQ(other.refCount(), 1);
}

}  // namespace
