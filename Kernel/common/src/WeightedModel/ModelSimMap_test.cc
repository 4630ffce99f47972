/*
 * Checks the identity map and the size-dependent map: values on each of the three pieces, the
 * inverse, the order of the consistency tests, and the stored text and binary forms. Most cases
 * start from sampleMap and change single fields, so the expected numbers follow from its four
 * constants and the default cap of 1000.
 */
#include "Kernel/common/src/WeightedModel/LogSizeSimMap.h"

#include <string>

#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/WeightedModel/ModelSimMap.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

vmm_LogSizeSimMap sampleMap() {
  vmm_init();
  vmm_LogSizeSimMap map;
  map.aE = 0.1f;
  map.bE = 0.05f;
  map.tMinE = 0.2f;
  map.tMaxE = 0.8f;
  return map;
}

TEST(ModelSimMapTest, IdentityForEverySize) {
  const vmm_ModelSimMap identity;
  for (double size : {-3.0, 0.0, 5.0}) {
    EXPECT_EQ(identity.fwdMap(0.37, size), 0.37);
    EXPECT_EQ(identity.bwdMap(0.37, size), 0.37);
  }
}

TEST(ModelSimMapTest, SizeOffsetFallsWithTheLogOfTheSize) {
  const vmm_LogSizeSimMap map = sampleMap();
  // The offset is 0.05 at size 10, 0.1 at sizes 1 and 0, and -0.05 at 5000, which the cap cuts to
  // 1000. The last two rows pin the end points 0 and 1.
  const struct {
    double sizeE, inE, outE;
  } cases[] = {{10, 0.1, 0.125}, {10, 0.5, 0.55}, {10, 0.9, 0.925},
               {1, 0.5, 0.6},    {5000, 0.5, 0.45}, {0, 0.5, 0.6},
               {10, 0.0, 0.0},   {10, 1.0, 1.0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(map.fwdMap(c.inE, c.sizeE), c.outE, 1e-6) << c.sizeE << " " << c.inE;
    EXPECT_NEAR(map.bwdMap(map.fwdMap(c.inE, c.sizeE), c.sizeE), c.inE, 1e-6);
  }
  vmm_LogSizeSimMap open = map;
  // With the limits at 0 and 1 the outer pieces vanish, so inputs outside that range must come
  // back exactly, while 0.5 still moves by the offset -0.05.
  open.tMinE = 0.0f;
  open.tMaxE = 1.0f;
  open.aE = 0.0f;
  EXPECT_EQ(open.fwdMap(-0.5, 10), -0.5);
  EXPECT_EQ(open.fwdMap(1.5, 10), 1.5);
  EXPECT_NEAR(open.fwdMap(0.5, 10), 0.45, 1e-9);
}

TEST(ModelSimMapTest, ConsistencyChecksInOrderAndWritingFirstChecks) {
  const std::string prefix =
      "ert_Error void vmm_LogSizeSimMap::checkConsistency() const:\n";
  vmm_LogSizeSimMap map = sampleMap();
  EXPECT_NO_THROW(map.checkConsistency());
  map.bE = -0.01f;
  // Now a + t max is too large as well as b being negative, so the message shows which test runs
  // first. The cap set to 0 below must then win over both.
  map.aE = 1.0f;
  EXPECT_EQ(errorText([&] { map.checkConsistency(); }), prefix + "bE < 0");
  map.clusterSizeCapE = 0;
  EXPECT_EQ(errorText([&] { map.checkConsistency(); }),
            prefix + "clusterSizeCapE < 1");
  vmm_LogSizeSimMap low = sampleMap();
  // Here 0.2 + 0.1 - 0.2 * 3 = -0.3, while the three earlier tests still pass.
  low.bE = 0.2f;
  EXPECT_EQ(errorText([&] { low.checkConsistency(); }),
            prefix + "tMinE + aE - bE * log10( double( clusterSizeCapE ) ) < 0.0");
  // A default map fails the check and writes nothing; its data still read.
  const vmm_LogSizeSimMap plain;
  kernel_testing::ByteOutStream out(esm_IO_ASCII);
  EXPECT_EQ(errorText([&] { plain.write(out); }), prefix + "tMaxE + aE > 1.0");
  EXPECT_EQ(out.bytes(), "");
  // Keys may come in another order and may be left out.
  const vmm_LogSizeSimMap read = readText<vmm_LogSizeSimMap>(
      "vmm_LogSizeSimMap 1.00\n{ t max = 1 cluster size cap = 7 a = 1 }\n");
  EXPECT_EQ(read.clusterSizeCapE, 7);
  EXPECT_EQ(read.aE, 1.0f);
}

TEST(ModelSimMapTest, StoredForms) {
  const vmm_LogSizeSimMap map = sampleMap();
  EXPECT_EQ(text(map),
            "vmm_LogSizeSimMap 1.00\n{\n"
            "\tcluster size cap = 1000\n"
            "\ta =                0.1\n"
            "\tb =                0.05\n"
            "\tt min =            0.2\n"
            "\tt max =            0.8\n}\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Written forms are compared because operator== tests the class alone and would miss a changed
    // field.
    EXPECT_EQ(text(roundTrip(map, kind), kind), text(map, kind));
  }
  EXPECT_EQ(text(vmm_ModelSimMap()), "vmm_ModelSimMap ");
  EXPECT_TRUE(vmm_ModelSimMap() == map);
  vmm_LogSizeSimMap target = map;
  // Assigning through the base reference reaches the derived override, which must refuse an object
  // of the base class.
  vmm_ModelSimMap& base = target;
  EXPECT_EQ(errorText([&] { base = vmm_ModelSimMap(); }),
            "ert_Error ebs_Object& vmm_LogSizeSimMap::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'vmm_ModelSimMap&' "
            "into 'vmm_LogSizeSimMap&'");
}

}  // namespace
