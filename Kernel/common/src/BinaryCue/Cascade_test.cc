// The classifier cascade: stage decisions, undecided means, building in
// code and the stored form.
#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/BinaryCue/ClassifierCascade.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Vec.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

class CascadeTest : public ::testing::Test {
 protected:
  void SetUp() override { vfh_init(); }
};

ets_FloatVec vec(std::initializer_list<float> valuesA) {
  return kernel_testing::make<ets_FloatVec>(valuesA);
}

TEST_F(CascadeTest, OneLinearStage) {
  vfh_ClassifierCascade cascade;
  EXPECT_EQ(cascade.map(vec({5})), 0.0f);  // no stages
  cascade.add(vec({1}), -1, 1);
  const struct {
    float b, expected;
  } cases[] = {{-3, -1.0f}, {3, 1.0f}, {0, 0.0f}, {-1, -0.5f}, {1, 0.5f}, {0.5f, 0.25f}};
  for (const auto& k : cases) EXPECT_FLOAT_EQ(cascade.map(vec({k.b})), k.expected) << k.b;
  // Equal thresholds equal to the value: the stage adds 0.5, not 0 / 0.
  vfh_ClassifierCascade pinned;
  pinned.add(vec({1}), 2, 2);
  EXPECT_EQ(pinned.map(vec({2})), 0.0f);
  EXPECT_FLOAT_EQ(pinned.map(vec({2.5f})), 0.625f);
}

TEST_F(CascadeTest, StagesInOrder) {
  // Stage 1 would throw (its vector is longer than the input): a rejection
  // or acceptance by stage 0 never reaches it.
  vfh_ClassifierCascade cascade;
  cascade.add(vec({1, 0}), -1, 1);
  cascade.add(vec({1, 1, 1}), -10, 10);
  EXPECT_FLOAT_EQ(cascade.map(vec({-2, 0})), -0.75f);
  EXPECT_FLOAT_EQ(cascade.map(vec({2, 0})), 0.75f);
  EXPECT_NE(errorText([&] { cascade.map(vec({0, 0})); }), "no error");
  // Undecided by both: the mean of the normalised values.
  vfh_ClassifierCascade two;
  two.add(vec({1, 0}), -1, 1);
  two.add(vec({0, 1}), 0, 4);
  EXPECT_FLOAT_EQ(two.map(vec({0, 3})), (0.5f + 0.75f) / 2 - 0.5f);
  // A scalar map as a stage: a nested cascade (registered under
  // ebs_Object, but a scalar map).
  vfh_ClassifierCascade outer;
  outer.add(two, -0.2f, 0.2f);
  EXPECT_FLOAT_EQ(outer.map(vec({0, 3})), ((0.125f + 0.2f) / 0.4f) - 0.5f);
  EXPECT_FLOAT_EQ(outer.map(vec({0, 5})), (two.map(vec({0, 5})) - 0.2f) * 0.25f + 0.5f);
  // Three adds, thresholds in the order added.
  ASSERT_EQ(outer.clArrE.size(), 1);
  outer.add(vec({1}), 1, 2);
  outer.add(vec({1}), 3, 4);
  ASSERT_EQ(outer.clArrE.size(), 3);
  EXPECT_EQ(kernel_testing::values(outer.ltArrE), (std::vector<float>{-0.2f, 1, 3}));
  EXPECT_EQ(kernel_testing::values(outer.utArrE), (std::vector<float>{0.2f, 2, 4}));
  // A stage of another class built in code is refused when reached.
  vfh_ClassifierCascade odd;
  odd.add(ebs_IntObj(3), 0, 1);
  EXPECT_EQ(errorText([&] { odd.map(vec({1})); }),
            "ert_Error float vfh_ClassifierCascade::map( const ets_FloatVec& vecA ) const:\n"
            "stage 0 is ebs_IntObj, neither ets_FloatVec nor ets_ScalarMap");
}

TEST_F(CascadeTest, StoredForm) {
  vfh_ClassifierCascade cascade;
  cascade.add(vec({1, 2}), -1, 1);
  vfh_ClassifierCascade inner;
  inner.add(vec({0.5f}), 0, 1);
  cascade.add(inner, -0.5f, 0.5f);
  const std::string stored = text(cascade);
  EXPECT_EQ(stored.find("vfh_ClassifierCascade 1.00\ncl arr = "), 0u) << stored;
  EXPECT_NE(stored.find("\nut arr = ebs_FloatArr"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\nlt arr = ebs_FloatArr"), std::string::npos) << stored;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfh_ClassifierCascade back = roundTrip(cascade, kind);
    EXPECT_EQ(text(back, kind), text(cascade, kind));
    EXPECT_EQ(back.map(vec({0.25f, 0.5f})), cascade.map(vec({0.25f, 0.5f})));
  }
  // Fewer thresholds than stages, or a stage that is no classifier, are
  // refused at read.
  vfh_ClassifierCascade shortThresholds = cascade;
  shortThresholds.ltArrE.size(1, true);
  EXPECT_NE(errorText([&] { readText<vfh_ClassifierCascade>(text(shortThresholds)); })
                .find("2 stages but 2 upper and 1 lower thresholds"),
            std::string::npos);
  vfh_ClassifierCascade wrong;
  wrong.add(ebs_IntObj(3), 0, 1);
  EXPECT_NE(errorText([&] { readText<vfh_ClassifierCascade>(text(wrong, esm_IO_BINARY), esm_IO_BINARY); })
                .find("stage 0 is ebs_IntObj, neither ets_FloatVec nor ets_ScalarMap"),
            std::string::npos);
  // Copies clone the stages; other classes are refused.
  const vfh_ClassifierCascade copy(cascade);
  EXPECT_EQ(text(copy), stored);
  EXPECT_NE(copy.clArrE.arrPtrE[0].get(), cascade.clArrE.arrPtrE[0].get());
  EXPECT_EQ(errorText([&] { inner = ebs_IntObj(1); }),
            "ert_Error ebs_Object& vfh_ClassifierCascade::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'ebs_IntObj&' into 'vfh_ClassifierCascade&'");
  EXPECT_FALSE(cascade.is(ets_SCALAR_MAP_ID));
}

}  // namespace
