#ifndef KERNEL_COMMON_SRC_SIMILARITYMAPS_TESTING_MAPS_H_
#define KERNEL_COMMON_SRC_SIMILARITYMAPS_TESTING_MAPS_H_

#include <initializer_list>
#include <vector>

#include "Kernel/common/src/Statistics/SVM.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "gtest/gtest.h"

// Small helpers of the similarity module's tests.
namespace vfs_testing {

inline ets_FloatVec vec(std::initializer_list<float> valuesA) {
  return kernel_testing::make<ets_FloatVec>(valuesA);
}

// A scalar map of constant value hA: a machine without vectors answers
// minus its threshold.
inline est_SVM constant(float hA) {
  est_SVM machine;
  machine.thrE = -hA;
  return machine;
}

inline void expectNear(const ets_FloatVec& aA, const std::vector<float>& bA,
                       float tolA = 1e-5f) {
  ASSERT_EQ(aA.size(), static_cast<int32>(bA.size()));
  for (int32 i = 0; i < aA.size(); ++i) EXPECT_NEAR(aA[i], bA[i], tolA) << i;
}

}  // namespace vfs_testing

#endif  // KERNEL_COMMON_SRC_SIMILARITYMAPS_TESTING_MAPS_H_
