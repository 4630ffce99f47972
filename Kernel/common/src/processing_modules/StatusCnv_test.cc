/*
 * Drives the status converter through its mask arithmetic, its stored form and its copies.
 * Carriers go in through in() and come back through out(), where the status word is compared and
 * an unrelated entry must have survived. The second half writes a converter as text, sends it
 * through both stream kinds and copies it, to show which members travel.
 */
#include "Kernel/common/src/processing_modules/StatusCnv.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;
using kernel_testing::text;

TEST(StatusCnvTest, RewritesTheStatusWord) {
  epi_init();
  // Third case traced: 0x01000005 & 0x7FFFFFFF stays 0x01000005, and ^ 0x80000000 gives
  // 0x81000005. It enters with bit 31 clear and must still be rewritten.
  struct Case {
    uint32 andMask, xorMask, before, after;
  } cases[] = {
      {0xFFFFFFFFu, 0u, 0x81000005u, 0x81000005u},
      {0x7FFFFFFFu, 0u, 0x81000005u, 0x01000005u},  // clears ready
      {0x7FFFFFFFu, 0x80000000u, 0x01000005u, 0x81000005u},  // sets it
      {0xFFFFFFFFu, 0x80000000u, 0x81000005u, 0x01000005u},  // toggles it
      {0u, 0u, 0x81000005u, 0u},
  };
  for (const Case& c : cases) {
    epi_StatusCnv module;
    EXPECT_FALSE(module.processApprovedOnlyE);
    module.statusAndE = c.andMask;
    module.statusXorE = c.xorMask;
    epi_CommonDCR carrier;
    carrier.set(epi_USER1, ebs_IntObj(1));
    carrier.statusE = c.before;
    // The status is the module's carrier's own: it shows in the output.
    const epi_CommonDCR out = module.in(carrier).out();
    EXPECT_EQ(out.statusE.wordE, c.after) << c.andMask << " " << c.xorMask;
    EXPECT_TRUE(out.contains(epi_USER1));
  }
}

TEST(StatusCnvTest, StoredFormAndCopies) {
  epi_init();
  epi_StatusCnv module;
  // A non-default id makes the check on the copy meaningful: the copy must show 0, not 7.
  module.moduleIdE = 7;
  EXPECT_NE(text(module).find(
                "epi_StatusCnv version = 2.00 \n"
                "#new status = ( (old status) & (status and) ) ^ (status xor)\n"
                "status AND = 0XFFFFFFFF\nstatus XOR = 0X0\n"
                "#### END OF epi_StatusCnv ####\n"),
            std::string::npos);
  // Moves the xor mask off its default of 0, so a round trip that lost it would be noticed.
  module.statusXorE = 0x80000000u;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const epi_StatusCnv back = roundTrip(module, kind);
    EXPECT_EQ(back.statusAndE.wordE, 0xFFFFFFFFu);
    EXPECT_EQ(back.statusXorE.wordE, 0x80000000u);
  }
  const epi_StatusCnv copy(module);
  EXPECT_EQ(copy.moduleIdE, 0);
  EXPECT_FALSE(copy.processApprovedOnlyE);
  EXPECT_EQ(copy.statusXorE.wordE, 0x80000000u);
  EXPECT_EQ(errorText([&] { epi_StatusCnv().operator=(ebs_IntObj(1)); }),
            "ert_Error ebs_Object& epi_StatusCnv::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ebs_IntObj&' into "
            "'epi_StatusCnv&'");
}

}  // namespace
