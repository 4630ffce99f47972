/*
 * Checks the class table of the network library and its two geometry types against fixed ids,
 * error texts and stored forms. Every test starts from vin_init, since class lookups and error
 * messages need the registered table. The registration test runs in a process of its own, because
 * the table is global and an earlier test may already have filled it.
 */
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/testing/ClassModuleTest.h"
#include "Kernel/common/src/LocalFeature/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/Region.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

EBS_CLASS_MODULE_TEST(NeuralNet, vin_classModuleG);

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

TEST(NeuralNetTableTest, RowsAndRefusals) {
  vin_init();
  // The list names 38 classes and its fifth, vin_Net, has id 0x432005, so rows run from 1 and this
  // count is one past the last row. 0x432027 (row 39, decimal 4399143) is therefore the first id
  // refused as unregistered.
  EXPECT_EQ(vin_numberOfClasses(), 39);
  EXPECT_EQ(errorText([] { vin_create(0x432005); }),
            "ert_Error ebs_Object* vin_create( uint32 classIdA ): creation of "
            "class 'vin_Net' is disabled or not implemented");
  EXPECT_EQ(errorText([] { vin_create(0x432027); }),
            "ert_Error ebs_Object* vin_create( uint32 classIdA ): cannot create "
            "class of type number '4399143' class is not registred");
  EXPECT_TRUE(ebs_classId(0x432024).is(ebs_classId("vtp_Detector")));
  EXPECT_TRUE(ebs_classId(0x432020).is(ebs_classId("vlf_Tracer")));
}

TEST(NeuralNetTableTest, InitTwiceRegistersOnceAfterItsModules) {
  base::testing::ExpectInFreshProcess([] {
    EXPECT_EQ(vin_classIdArrG[1].libE, nullptr);
    vin_init();
    const ebs_LibId* lib = vin_classIdArrG[1].libE;
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(vlf_classIdArrG[1].libE, nullptr);
    vin_init();
    // Calling the registration directly must not replace the entry either, so the pointer is
    // compared after both repeats.
    vin_classRegistryInit();
    EXPECT_EQ(vin_classIdArrG[1].libE, lib);
  });
}

TEST(NeuralNetGeometryTest, SizesAndRegions) {
  vin_init();
  const vin_ImageSize size(4, 3);
  // An exact fit counts as inside: 1 + 3 = 4 and 1 + 2 = 3. At x offset 2 the sum is 5, beyond
  // width 4.
  EXPECT_TRUE(size.contains(vin_Offset(1, 1), vin_ImageSize(3, 2)));
  EXPECT_FALSE(size.contains(vin_Offset(2, 1), vin_ImageSize(3, 2)));
  EXPECT_FALSE(size.contains(vin_Offset(-1, 0), vin_ImageSize(1, 1)));
  vin_Region outer;
  outer.init(vin_Offset(1, 1), vin_ImageSize(4, 4));
  vin_Region inner;
  inner.init(vin_Offset(2, 2), vin_ImageSize(3, 3));
  EXPECT_TRUE(outer.contains(inner));
  // Width 4 from x = 2 ends at 6, past the outer edge at 1 + 4 = 5.
  inner.sizeE = vin_ImageSize(4, 3);
  EXPECT_FALSE(outer.contains(inner));
  EXPECT_EQ(text(outer),
            "vin_Region 1.00\n{\n\toffset = ( 1, 1 )\n\tsize =   vin_ImageSize "
            "1.00\n\t{\n\t\tw = 4\n\t\th = 4\n\t}\n\n}\n");
  // Keys in any order, missing ones kept; whole keys only.
  const vin_ImageSize read =
      readText<vin_ImageSize>("vin_ImageSize 1.00\n{ h = 7 w = 2 h = 9 }\n");
  EXPECT_EQ(read.wE, 2);
  EXPECT_EQ(read.hE, 9);
  EXPECT_NE(errorText([] { readText<vin_ImageSize>("vin_ImageSize 1.00\n{ ww = 2 }\n"); })
                .find("'}' expected"),
            std::string::npos);
  EXPECT_EQ(errorText([&] { vin_ImageSize target; target = outer; }),
            "ert_Error ebs_Object& vin_ImageSize::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vin_Region&' into 'vin_ImageSize&'");
}

}  // namespace
