/*
 * Checks the pair array in three steps: growth and search, the ordered candidate buffer, and the
 * stored form with its failure cases. The buffer test carries one buffer through a chain of
 * updates, so each expectation depends on all the calls before it. Failure checks compare the
 * result of errorText with "no error".
 */
#include "Kernel/common/src/Clustering/IdxSimArr.h"

#include "Kernel/common/src/Clustering/ThreadPool.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

std::vector<float> sims(const vcr_IdxSimArr& arrA) {
  std::vector<float> out;
  for (int32 i = 0; i < arrA.size(); ++i) out.push_back(arrA[i].simE);
  return out;
}

std::vector<int32> indices(const vcr_IdxSimArr& arrA) {
  std::vector<int32> out;
  for (int32 i = 0; i < arrA.size(); ++i) out.push_back(arrA[i].indexE);
  return out;
}

TEST(IdxSimArrTest, GrowthSwapsAndSearch) {
  vcr_init();
  vcr_IdxSimArr arr;
  EXPECT_EQ(arr.allocatedSizeE, 0);
  std::vector<int32> capacities;
  for (int32 i = 0; i < 5; ++i) {
    arr.add(vcr_IdxSim(i, 0.1f * float(i)));
    capacities.push_back(arr.allocatedSizeE);
  }
  // Capacity doubles only when an add finds the array full: the adds at counts 0, 1, 2 and 4 grow
  // it, the one at count 3 fits.
  EXPECT_EQ(capacities, (std::vector<int32>{1, 2, 4, 4, 8}));
  arr.allocate(20);
  EXPECT_EQ(arr.allocatedSizeE, 20);
  arr.allocate(3);
  EXPECT_EQ(arr.allocatedSizeE, 20);
  EXPECT_EQ(indices(arr), (std::vector<int32>{0, 1, 2, 3, 4}));
  arr.swap(0, 4);
  arr.swapPrevious(2);
  // swap(0, 4) gives 4, 1, 2, 3, 0, then swapPrevious(2) exchanges positions 2 and 1.
  EXPECT_EQ(indices(arr), (std::vector<int32>{4, 2, 1, 3, 0}));
  EXPECT_EQ(arr.firstIndexEqual(3), 3);
  EXPECT_EQ(arr.firstIndexEqual(9), 5);
  EXPECT_NE(errorText([&] { arr.swap(0, 5); }), "no error");
}

TEST(IdxSimArrTest, CandidateBuffer) {
  vcr_init();
  vcr_IdxSimArr buf;
  buf.testUpdateIncreasedSimBuf(vcr_IdxSim(1, 0.9f), 3);
  buf.testUpdateChangedSimBuf(vcr_IdxSim(1, 0.9f), 3);
  EXPECT_EQ(buf.size(), 0);  // an empty buffer stays empty
  const float fed[] = {0.5f, 0.9f, 0.7f, 0.8f};
  for (int32 i = 0; i < 4; ++i) buf.fillUpdateBuf(vcr_IdxSim(i, fed[i]), 3);
  // The first three fill the buffer as 0.5, 0.7, 0.9; then 0.8 replaces 0.5 and moves back past
  // 0.7.
  EXPECT_EQ(sims(buf), (std::vector<float>{0.7f, 0.8f, 0.9f}));
  buf.fillUpdateBuf(vcr_IdxSim(7, 0.6f), 3);
  EXPECT_EQ(sims(buf), (std::vector<float>{0.7f, 0.8f, 0.9f}));
  EXPECT_EQ(indices(buf), (std::vector<int32>{2, 3, 1}));

  // Equal similarities: a newcomer with room lands after them, a
  // replacement of the weakest before them.
  vcr_IdxSimArr ties;
  ties.fillUpdateBuf(vcr_IdxSim(0, 0.5f), 3);
  ties.fillUpdateBuf(vcr_IdxSim(1, 0.5f), 3);
  EXPECT_EQ(indices(ties), (std::vector<int32>{0, 1}));
  ties.fillUpdateBuf(vcr_IdxSim(2, 0.6f), 3);
  ties.fillUpdateBuf(vcr_IdxSim(3, 0.6f), 3);
  // Element 3 overwrites element 0, passes element 1 at 0.5 and stops before element 2, its equal
  // at 0.6.
  EXPECT_EQ(indices(ties), (std::vector<int32>{1, 3, 2}));

  // A grown held element moves back; an unheld stronger one enters.
  buf.testUpdateIncreasedSimBuf(vcr_IdxSim(2, 0.95f), 3);
  // Element 2 grows from 0.7 to 0.95 and passes both 0.8 and 0.9.
  EXPECT_EQ(indices(buf), (std::vector<int32>{3, 1, 2}));
  buf.testUpdateIncreasedSimBuf(vcr_IdxSim(5, 0.85f), 3);
  // Element 5 replaces element 3, the weakest at 0.8, and stays in front because 0.85 is below
  // 0.9.
  EXPECT_EQ(indices(buf), (std::vector<int32>{5, 1, 2}));
  buf.testUpdateIncreasedSimBuf(vcr_IdxSim(6, 0.85f), 3);  // not stronger
  EXPECT_EQ(indices(buf), (std::vector<int32>{5, 1, 2}));

  // Changes either way: down but not below the weakest moves front, below
  // it leaves, up moves back.
  buf.testUpdateChangedSimBuf(vcr_IdxSim(2, 0.87f), 3);
  // 0.87 is less than the old 0.95 but not below the weakest 0.85, so element 2 only passes
  // element 1 at 0.9.
  EXPECT_EQ(indices(buf), (std::vector<int32>{5, 2, 1}));
  buf.testUpdateChangedSimBuf(vcr_IdxSim(1, 0.5f), 3);
  // Removal leaves two elements; nothing refills the free place.
  EXPECT_EQ(indices(buf), (std::vector<int32>{5, 2}));
  buf.testUpdateChangedSimBuf(vcr_IdxSim(5, 0.99f), 3);
  EXPECT_EQ(indices(buf), (std::vector<int32>{2, 5}));
  buf.testUpdateChangedSimBuf(vcr_IdxSim(8, 0.1f), 3);  // weaker, not held
  // There is room for a third element, yet one that is not held must still beat the weakest, here
  // 0.87.
  EXPECT_EQ(indices(buf), (std::vector<int32>{2, 5}));
  EXPECT_EQ(buf.popBuf(), vcr_IdxSim(5, 0.99f));
  EXPECT_EQ(buf.popBuf(), vcr_IdxSim(2, 0.87f));
  EXPECT_NE(errorText([&] { buf.popBuf(); }), "no error");
}

TEST(IdxSimArrTest, StoredForm) {
  vcr_init();
  vcr_IdxSimArr arr;
  // 0.5 and 0.25 are exact in binary floating point, so the text round trip can be compared for
  // equality.
  arr.add(vcr_IdxSim(3, 0.5f));
  arr.add(vcr_IdxSim(-1, 0.25f));
  EXPECT_EQ(kernel_testing::text(arr),
            "vcr_IdxSimArr vcr_IdxSimArr version = 1.00\n{\n\tsize = 2 ( 3, 0.5) ( -1, "
            "0.25) \n}\n");
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcr_IdxSimArr back = kernel_testing::roundTrip(arr, kind);
    EXPECT_EQ(indices(back), (std::vector<int32>{3, -1}));
    EXPECT_EQ(sims(back), (std::vector<float>{0.5f, 0.25f}));
  }
  // A count the stream cannot hold fails without touching the array.
  vcr_IdxSimArr target(arr);
  kernel_testing::ByteInStream in(
      "vcr_IdxSimArr vcr_IdxSimArr version = 1.00\n{ size = 1000000000 ( 1, 0.5) }\n");
  EXPECT_NE(errorText([&] { target.read(in); }), "no error");
  EXPECT_EQ(indices(target), (std::vector<int32>{3, -1}));
  const vcr_ThreadPool pool;
  // The cast selects the assignment from ebs_Object, where the class is checked at run time.
  EXPECT_EQ(errorText([&] { target = static_cast<const ebs_Object&>(pool); }),
            "ert_Error ebs_Object& vcr_IdxSimArr::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'vcr_ThreadPool&' into 'vcr_IdxSimArr&'");
}

}  // namespace
