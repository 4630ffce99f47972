/*
 * Checks the standard streams before and after esm_init(): each use fails while they are unbound,
 * then writes reach standard output once the buffer is synced, and a repeated start keeps a
 * changed handle. The order of the steps matters, as the binding cannot be undone or repeated
 * within the process.
 */
#include "Kernel/common/src/Stream/StdStream.h"

#include <string>

#include "Kernel/common/src/Stream/Error.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

namespace {

// The module binds the standard streams once per process, so this runs in a
// fresh process, where they are unbound when it begins.
void CheckUnboundUntilInitThenWriteToTheirDescriptors() {
  esm_OutStreamRef* outs[] = {&eout, &eerr, &elog};
  for (esm_OutStreamRef* out : outs) {
    EXPECT_FALSE(out->open());
    try {
      // write() reaches the reference's _put() through put(), which is why the message names _put.
      out->write("x");
      ADD_FAILURE() << "no error";
    } catch (const esm_Error& e) {
      EXPECT_STREQ(e.text(),
                   "esm_Error bool esm_OutStreamRef::_put( uint8 byteA ): no "
                   "output stream attached (forgot to initialize library ?)");
    }
  }
  try {
    ein.get();
    ADD_FAILURE() << "no error";
  } catch (const esm_Error& e) {
    EXPECT_STREQ(e.text(),
                 "esm_Error uint8 esm_InStreamRef::_get(): no output stream "
                 "attached (forgot to initialize library ?)");
  }

  esm_init();
  // True from the handle alone; no file stream has been created yet.
  EXPECT_TRUE(eout.open());
  EXPECT_EQ(eout.standardHandle(), 1);
  EXPECT_EQ(eerr.standardHandle(), 2);
  EXPECT_EQ(elog.standardHandle(), 1);
  EXPECT_EQ(ein.standardHandle(), 0);

  testing::internal::CaptureStdout();
  eout.write("x");
  esm_endl(eout);
  eout.write(int32(5));
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown, "x\n");  // the 5 waits in the buffer
  testing::internal::CaptureStdout();
  esm_flush(eout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "5");

  // A second start changes nothing.
  elog.standardHandle(2);
  esm_init();
  esm_initStdStream();
  // A repeated binding would copy eout over elog and set the handle back to 1.
  EXPECT_EQ(elog.standardHandle(), 2);
  elog.standardHandle(1);
}

TEST(StdStreamTest, UnboundUntilInitThenWriteToTheirDescriptors) {
  base::testing::ExpectInFreshProcess(
      CheckUnboundUntilInitThenWriteToTheirDescriptors);
}

}  // namespace
