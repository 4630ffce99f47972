/*
 * Checks the about text's copying rules, the refusal of a negative buffer size and the single
 * start of the kernel.
 */
#include "Kernel/common/src/Toolkit/Init.h"

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "base/fresh_process_testing.h"
#include "gtest/gtest.h"

namespace {

TEST(ToolkitInitTest, AboutCopiesLikeStrncpy) {
  // Filled with 'x' so that the zeros found after the text must come from the call.
  std::vector<char> whole(512, 'x');
  vtk_about(whole.data(), 512);
  const std::string text(whole.data());
  EXPECT_NE(text.find("Version 1.8.1.0\n"), std::string::npos) << text;
  for (size_t i = text.size(); i < whole.size(); ++i) EXPECT_EQ(whole[i], 0) << i;

  std::vector<char> shorter(10, 'x');
  vtk_about(shorter.data(), 10);
  EXPECT_EQ(std::string(shorter.data(), 10), text.substr(0, 10));  // no zero

  char untouched[4] = {'a', 'b', 'c', 'd'};
  vtk_about(untouched, 0);
  vtk_about(untouched, -1);
  EXPECT_EQ(std::string(untouched, 4), "abcd");
}

TEST(ToolkitInitTest, BuffersRefuseImpossibleSizes) {
  EXPECT_EQ(vtk_malloc(-1), nullptr);
  void* p = vtk_malloc(16);
  ASSERT_NE(p, nullptr);
  vtk_free(p);
  vtk_free(nullptr);
}

TEST(ToolkitInitTest, InitStartsEveryModuleOnce) {
  // The start flag lasts for the whole process and vtk_about also raises it, so the state before
  // the start can only be seen in a fresh process.
  base::testing::ExpectInFreshProcess([] {
    EXPECT_EQ(vin_classIdArrG[1].libE, nullptr);
    vtk_init();
    const ebs_LibId* lib = vin_classIdArrG[1].libE;
    ASSERT_NE(lib, nullptr);
    vtk_init();
    // An unchanged pointer shows that the second call left the table entry alone.
    EXPECT_EQ(vin_classIdArrG[1].libE, lib);
  });
}

}  // namespace
