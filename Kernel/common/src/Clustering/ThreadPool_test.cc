/*
 * Checks that a pool calls its callback once as share 0 of 1, that workers and pools survive both
 * stream forms, and that the hash digest steps as expected. The kernel's registration runs first
 * in the tests that stream or convert objects. Expected failures are compared as text through
 * errorText, which gives "no error" when nothing is thrown.
 */
#include "Kernel/common/src/Clustering/ThreadPool.h"

#include <string>

#include "Kernel/common/src/Clustering/Functions.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Records the last share it was given and counts the calls, so a second call would show even with
// equal arguments.
struct Shares : vcr_Callback {
  int calls = 0;
  int share = -1, shares = -1;
  bool fail = false;
  void callback(int shareA, int sharesA) override {
    ++calls;
    share = shareA;
    shares = sharesA;
    if (fail) throw ert_Error("share failed");
  }
};

TEST(ThreadPoolTest, RunsTheCallbackOnceAsOneShare) {
  vcr_init();
  vcr_ThreadPool pool;
  // The requested count has no effect, not even 0 or a negative one.
  for (int threads : {0, -3, 1, 8}) {
    Shares shares;
    pool.run(shares, threads);
    EXPECT_EQ(shares.calls, 1) << threads;
    EXPECT_EQ(shares.share, 0);
    EXPECT_EQ(shares.shares, 1);
  }
  Shares failing;
  failing.fail = true;
  // The error thrown inside the callback reaches the caller of run with its text unchanged.
  EXPECT_EQ(errorText([&] { pool.run(failing, 4); }), "ert_Error share failed");
  EXPECT_EQ(pool.threads(), 0);
  pool.free();
  EXPECT_EQ(pool.threads(), 0);
}

TEST(ThreadPoolTest, StoredForms) {
  vcr_init();
  vcr_Thread thread;
  thread.id(3);
  thread.poolSize(8);
  EXPECT_EQ(kernel_testing::text(thread),
            "vcr_Thread vcr_Thread version = 1.00\n{\n\tid =        3\n\tpool size = 8\n}\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcr_Thread back = kernel_testing::roundTrip(thread, kind);
    EXPECT_EQ(back.id(), 3);
    EXPECT_EQ(back.poolSize(), 8);
  }
  // Keys in any order, repeated: the last wins; a missing key keeps its value.
  const vcr_Thread keyed = kernel_testing::readText<vcr_Thread>(
      "vcr_Thread vcr_Thread version = 1.00\n{ pool size = 2 id = 5\n# note\n id = 6 }\n");
  // The second id, 6, replaces the 5 before it, and the # line between them is skipped.
  EXPECT_EQ(keyed.id(), 6);
  EXPECT_EQ(keyed.poolSize(), 2);
  EXPECT_NE(errorText([] {
              kernel_testing::readText<vcr_Thread>(
                  "vcr_Thread vcr_Thread version = 1.00\n{ id = 1 size = 2 }\n");
            }).find("'}' expected"),
            std::string::npos);

  const vcr_ThreadPool pool;
  EXPECT_EQ(kernel_testing::text(pool), "vcr_ThreadPool vcr_ThreadPool version = 1.00\n{\n}\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // Any pool equals any other, so comparing with == would prove nothing; the written forms are
    // compared instead.
    EXPECT_EQ(kernel_testing::text(kernel_testing::roundTrip(pool, kind), kind),
              kernel_testing::text(pool, kind));
  }
  EXPECT_NE(errorText([] {
              kernel_testing::readText<vcr_ThreadPool>(
                  "vcr_ThreadPool vcr_ThreadPool version = 1.00\n{ threads = 2 }\n");
            }).find("'}' expected"),
            std::string::npos);
  // A version above the known 1.00 is refused even though the block itself is well formed.
  EXPECT_NE(errorText([] {
              kernel_testing::readText<vcr_ThreadPool>(
                  "vcr_ThreadPool vcr_ThreadPool version = 1.01\n{\n}\n");
            }),
            "no error");

  // Conversions follow the kernel pattern; any thread equals any other.
  vcr_Thread other;
  // Equal although other still has id 0 and pool size 0 against 3 and 8.
  EXPECT_TRUE(other == thread);
  // The cast picks the assignment from a general object, which checks the class at run time.
  EXPECT_EQ(errorText([&] { other = static_cast<const ebs_Object&>(pool); }),
            "ert_Error ebs_Object& vcr_Thread::operator=( const ebs_Object& objectA ) "
            ": cannot convert class 'vcr_ThreadPool&' into 'vcr_Thread&'");
}

TEST(HashDigestTest, Steps) {
  EXPECT_EQ(vcr_hashDigest(0u, 0u), 1013904223u);
  // One step is digest * 1664525 + value + 1013904223, here with digest 1 and value 2.
  EXPECT_EQ(vcr_hashDigest(1u, 2u), 1664525u + 2u + 1013904223u);
  // Wrapping modulo 2^32.
  EXPECT_EQ(vcr_hashDigest(0xFFFFFFFFu, 0u), uint32(0u - 1664525u + 1013904223u));
  // 64-bit values: low word, then high word.
  const uint64 value = (uint64(7) << 32) | 9u;
  EXPECT_EQ(vcr_hashDigest(5u, value), vcr_hashDigest(vcr_hashDigest(5u, 9u), 7u));
  // Strings byte by byte, unsigned; the empty string leaves the digest.
  EXPECT_EQ(vcr_hashDigest(77u, ebs_String("")), 77u);
  // The byte 0xff must enter as 255; taken as a signed char it would enter as -1.
  EXPECT_EQ(vcr_hashDigest(77u, ebs_String("a\xff")),
            vcr_hashDigest(vcr_hashDigest(77u, 97u), 255u));
}

}  // namespace
