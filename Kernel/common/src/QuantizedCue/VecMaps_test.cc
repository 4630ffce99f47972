// The vector maps both modules carry, run through both modules' classes.
#include <string>
#include <vector>

#include "Kernel/common/src/NumericOperator/AddVecMap.h"
#include "Kernel/common/src/NumericOperator/IdentityVecMap.h"
#include "Kernel/common/src/NumericOperator/L2NormVecMap.h"
#include "Kernel/common/src/NumericOperator/PairAvgVecMap.h"
#include "Kernel/common/src/NumericOperator/ScaleVecMap.h"
#include "Kernel/common/src/NumericOperator/SubVecMap.h"
#include "Kernel/common/src/NumericOperator/VecMapArrChnVecMap.h"
#include "Kernel/common/src/NumericOperator/VecMapPrlArrVecMap.h"
#include "Kernel/common/src/QuantizedCue/AddVecMap.h"
#include "Kernel/common/src/QuantizedCue/Cue.h"
#include "Kernel/common/src/QuantizedCue/IdentityVecMap.h"
#include "Kernel/common/src/QuantizedCue/L2NormVecMap.h"
#include "Kernel/common/src/QuantizedCue/PairAvgVecMap.h"
#include "Kernel/common/src/QuantizedCue/ScaleVecMap.h"
#include "Kernel/common/src/QuantizedCue/SubVecMap.h"
#include "Kernel/common/src/QuantizedCue/VecMapArrChnVecMap.h"
#include "Kernel/common/src/QuantizedCue/VecMapPrlArrVecMap.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Bundles the eight map classes of one module under common names, so that a test body can be
// written once and pick its classes through TypeParam.
template <class Add, class Identity, class L2, class Pair, class Scale,
          class Sub, class Chain, class Prl>
struct Family {
  using AddMap = Add;
  using IdentityMap = Identity;
  using L2Map = L2;
  using PairMap = Pair;
  using ScaleMap = Scale;
  using SubMap = Sub;
  using ChainMap = Chain;
  using PrlMap = Prl;
};

using Vop = Family<vop_AddVecMap, vop_IdentityVecMap, vop_L2NormVecMap,
                   vop_PairAvgVecMap, vop_ScaleVecMap, vop_SubVecMap,
                   vop_VecMapArrChnVecMap, vop_VecMapPrlArrVecMap>;
using Vqc = Family<vqc_AddVecMap, vqc_IdentityVecMap, vqc_L2NormVecMap,
                   vqc_PairAvgVecMap, vqc_ScaleVecMap, vqc_SubVecMap,
                   vqc_VecMapArrChnVecMap, vqc_VecMapPrlArrVecMap>;

template <class F>
class TwinVecMapTest : public ::testing::Test {
 protected:
  // Runs for both families, as the operator module's tests also use classes of this module, such
  // as vqc_Cue.
  void SetUp() override { vqc_init(); }
};
using Families = ::testing::Types<Vop, Vqc>;
// Each typed test below is compiled and run twice, once with Vop and once with Vqc, so an
// expectation in it must hold for both modules.
TYPED_TEST_SUITE(TwinVecMapTest, Families);


ets_FloatVec v(std::initializer_list<float> valuesA) {
  ets_FloatVec out;
  for (float x : valuesA) out.add(x);
  return out;
}

std::vector<float> values(const ets_FloatVec& vA) {
  return kernel_testing::values(vA);
}

// Builds the start of the error text that map() reports. The class name is a parameter because the
// two families differ in nothing else there.
std::string mapSignature(const char* classA) {
  return std::string("ert_Error const ets_VectorMap& ") + classA +
         "::map( const ets_FloatVec& inVecA, ets_FloatVec& outVecA ) const:\n";
}

// The neutral cases come first: an empty vecE returns the input, an empty input returns vecE, and
// a new scale map has factor 1. Two vectors that both have elements must agree in length.
TYPED_TEST(TwinVecMapTest, AddScaleAndUnitLength) {
  typename TypeParam::AddMap add;
  EXPECT_EQ(values(add.map(v({1, 2}))), (std::vector<float>{1, 2}));
  add.vecE = v({1, 2});
  EXPECT_EQ(values(add.map(ets_FloatVec())), (std::vector<float>{1, 2}));
  EXPECT_EQ(values(add.map(v({0.5f, 3}))), (std::vector<float>{1.5f, 5}));
  add.vecE = v({1, 2, 3});
  EXPECT_NE(errorText([&] { add.map(v({1, 2, 3, 4})); })
                .find("floatVecA.sizeE (3) != sizeE (4)"),
            std::string::npos);

  typename TypeParam::ScaleMap scale;
  EXPECT_EQ(values(scale.map(v({1, -2}))), (std::vector<float>{1, -2}));
  scale.factorE = -0.5f;
  EXPECT_EQ(values(scale.map(v({1, -2}))), (std::vector<float>{-0.5f, 1}));

  const typename TypeParam::L2Map unit;
  // The length of (3, 4) is 5, which gives 0.6 and 0.8. A zero vector has no direction and comes
  // back as it is instead of being divided by 0.
  EXPECT_EQ(values(unit.map(v({3, 4}))), (std::vector<float>{0.6f, 0.8f}));
  EXPECT_EQ(values(unit.map(v({0, 0}))), (std::vector<float>{0, 0}));
  // In place.
  ets_FloatVec x = v({3, 4});
  unit.map(x, x);
  EXPECT_EQ(values(x), (std::vector<float>{0.6f, 0.8f}));
}

// Offset -1 pairs the first half with the second: 1 with 3 and 2 with 5 give 2 and 3.5, and an odd
// last element is dropped. Offset 1 pairs neighbours in blocks of two. Phase averaging works on
// angles: 3.0 and -2.5 lie close together across pi, so -2.5 counts as 3.783, the mean is 3.392,
// and taking off 2 pi gives -2.892.
TYPED_TEST(TwinVecMapTest, PairAverages) {
  typename TypeParam::PairMap pair;
  const struct {
    int32 offs;
    bool phase;
    ets_FloatVec in;
    std::vector<float> out;
  } cases[] = {
      {-1, false, v({1, 2, 3, 5}), {2, 3.5f}},
      {-1, false, v({1, 2, 3, 5, 9}), {2, 3.5f}},
      {1, false, v({1, 3, 5, 7}), {2, 6}},
      {3, false, v({1, 3, 5, 7}), {4}},
      {-1, true, v({3.0f, -2.5f}), {-2.8915927f}},
      {-1, true, v({3.0f, -3.0f}), {-3.1415927f}},
      {-1, false, v({3.0f, -2.5f}), {0.25f}},
      {-1, false, v({3.0f, -3.0f}), {0}},
  };
  for (const auto& c : cases) {
    pair.offsE = c.offs;
    pair.phaseAverageE = c.phase;
    EXPECT_EQ(values(pair.map(c.in)), c.out) << c.offs << " " << c.phase;
  }
  const std::string signature = mapSignature(pair.pid().nameE);
  pair.offsE = 0;
  // The output is filled beforehand to show that a refused call leaves it as it was.
  ets_FloatVec out = v({7});
  EXPECT_EQ(errorText([&] { pair.map(v({1, 2}), out); }), signature + "offsE == 0");
  EXPECT_EQ(values(out), (std::vector<float>{7}));
  // Pairs past the input's end are refused, not read.
  for (int32 offs : {5, -2}) {
    // Offset 5 reaches beyond four inputs, and -2 is refused because -1 is the only negative
    // offset with a meaning.
    pair.offsE = offs;
    EXPECT_NE(errorText([&] { pair.map(v({1, 2, 3, 4}), out); })
                  .find("pairs elements outside the 4 inputs"),
              std::string::npos)
        << offs;
  }
  pair.offsE = 2;  // blocks of 4 over 6 elements: the second block is short
  EXPECT_NE(errorText([&] { pair.map(v({1, 2, 3, 4, 5, 6}), out); })
                .find("offsE (2) pairs elements outside the 6 inputs"),
            std::string::npos);
}

TYPED_TEST(TwinVecMapTest, SubVectors) {
  // Size -1 means everything from the offset to the end, here the last three of five elements.
  const typename TypeParam::SubMap last3(2, -1);
  EXPECT_EQ(values(last3.map(v({1, 2, 3, 4, 5}))), (std::vector<float>{3, 4, 5}));
  // A negative offset is refused by both families, including the one that cuts requests at the
  // end.
  const typename TypeParam::SubMap before(-1, 2);
  EXPECT_NE(errorText([&] { before.map(v({1, 2, 3})); })
                .find("offs(-1) or size(2) is out of range"),
            std::string::npos);
}

TYPED_TEST(TwinVecMapTest, StoredForms) {
  const typename TypeParam::PairMap pair;
  const std::string name = pair.pid().nameE;
  EXPECT_EQ(kernel_testing::text(pair), name + " 1.01\noffs = -1\nphs avg = false\n");
  // Version 1.00 has no phase line, so the flag stays false on reading. A version above the 1.01
  // written here is refused, even though its fields look familiar.
  const auto old = kernel_testing::readText<typename TypeParam::PairMap>(
      name + " 1.00\noffs = 3\n");
  EXPECT_EQ(old.offsE, 3);
  EXPECT_FALSE(old.phaseAverageE);
  EXPECT_NE(errorText([&] {
              kernel_testing::readText<typename TypeParam::PairMap>(
                  name + " 1.02\noffs = 3\nphs avg = true\n");
            }).find("newer"),
            std::string::npos);

  typename TypeParam::AddMap add;
  add.vecE = v({1, 2});
  typename TypeParam::SubMap sub(1, 4);
  typename TypeParam::ScaleMap scale;
  scale.factorE = 2.5f;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(values(kernel_testing::roundTrip(add, kind).vecE),
              (std::vector<float>{1, 2}));
    EXPECT_EQ(kernel_testing::roundTrip(sub, kind).sizeE, 4);
    EXPECT_EQ(kernel_testing::roundTrip(scale, kind).factorE, 2.5f);
  }
  EXPECT_EQ(kernel_testing::text(sub), std::string(sub.pid().nameE) +
                                           " 1.00\noffs = 1\nsize = 4\n");
  // The identity map is its class header alone.
  const typename TypeParam::IdentityMap identity;
  EXPECT_EQ(kernel_testing::text(identity), std::string(identity.pid().nameE) + " ");
  EXPECT_EQ(values(identity.map(v({4, 5}))), (std::vector<float>{4, 5}));

  // Any vector map equals any other; assignment checks the class.
  EXPECT_TRUE(add == scale);
  EXPECT_EQ(errorText([&] { add = scale; }),
            "ert_Error ebs_Object& " + std::string(add.pid().nameE) +
                "::operator=( const ebs_Object& objectA ) : cannot convert class '" +
                scale.pid().nameE + "&' into '" + add.pid().nameE + "&'");
}

// Cuts the input to its first two elements and then doubles, so (1, 2, 3) becomes (2, 4) in a
// chain. The order matters to the tests that use it.
template <class F>
ebs_ObjectArr subThenScale() {
  ebs_ObjectArr maps;
  maps.add(typename F::SubMap(0, 2));
  typename F::ScaleMap scale;
  scale.factorE = 2;
  maps.add(scale);
  return maps;
}

TYPED_TEST(TwinVecMapTest, ChainsAndParallelArrays) {
  typename TypeParam::ChainMap chain;
  typename TypeParam::PrlMap prl;
  // With no members a chain passes its input through, while a parallel array has nothing to join
  // and returns an empty vector.
  EXPECT_EQ(values(chain.map(v({1, 2}))), (std::vector<float>{1, 2}));
  EXPECT_EQ(values(prl.map(v({1, 2}))), std::vector<float>{});
  chain.vecMapArrE = subThenScale<TypeParam>();
  prl.vecMapArrE = subThenScale<TypeParam>();
  EXPECT_EQ(values(chain.map(v({1, 2, 3}))), (std::vector<float>{2, 4}));
  // Each parallel member gets the original input and the results are joined: (1, 2) from the cut,
  // then (2, 4, 6) from scaling all three.
  EXPECT_EQ(values(prl.map(v({1, 2, 3}))), (std::vector<float>{1, 2, 2, 4, 6}));
  // Three members, in place.
  chain.vecMapArrE.add(typename TypeParam::ScaleMap(0.5f));
  ets_FloatVec x = v({1, 2, 3});
  chain.map(x, x);
  EXPECT_EQ(values(x), (std::vector<float>{1, 2}));

  // The bare list reads as the labelled form and writes back labelled.
  const std::string name = chain.pid().nameE;
  const std::string members = kernel_testing::text(typename TypeParam::SubMap(0, 2)) +
                              kernel_testing::text(typename TypeParam::ScaleMap(2.0f));
  const auto bare = kernel_testing::readText<typename TypeParam::ChainMap>(
      name + " 1.00\n" + members + "end_of_list\n");
  EXPECT_EQ(values(bare.map(v({1, 2, 3}))), (std::vector<float>{2, 4}));
  typename TypeParam::ChainMap labelled;
  labelled.vecMapArrE = subThenScale<TypeParam>();
  EXPECT_EQ(kernel_testing::text(bare), kernel_testing::text(labelled));
  // Searching backwards from position 0 can match only at the start, so this tests that the text
  // begins with the labelled form.
  EXPECT_EQ(kernel_testing::text(bare).rfind(name + " 1.00\nvec map arr = ", 0), 0u);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(values(kernel_testing::roundTrip(prl, kind).map(v({1, 2, 3}))),
              (std::vector<float>{1, 2, 2, 4, 6}));
  }
  // A member that is no vector map is refused on reading, and never called.
  EXPECT_NE(errorText([&] {
              kernel_testing::readText<typename TypeParam::PrlMap>(
                  std::string(prl.pid().nameE) + " 1.00\n" +
                  kernel_testing::text(vqc_Cue()) + "end_of_list\n");
            }).find("member 0 (vqc_Cue) of " + std::string(prl.pid().nameE) +
                    " is no vector map"),
            std::string::npos);
  // The cue is added after the two valid maps, so it is member 2, and map() has to find it because
  // no reading step has checked this array.
  prl.vecMapArrE.add(vqc_Cue());
  EXPECT_NE(errorText([&] { prl.map(v({1, 2, 3})); })
                .find("member 2 (vqc_Cue) is no vector map"),
            std::string::npos);
}

// The plain tests do not use the typed fixture, so they call vqc_init() themselves. They cover the
// points where the two families behave differently.
TEST(TwinVecMapTest, ClampingAndCheckedSubVectors) {
  vqc_init();
  const struct {
    // An offset at or past the end gives an empty result, and a request for 10 elements from
    // offset 2 yields the three that are there.
    int32 offs, size;
    std::vector<float> out;
  } clamped[] = {{7, -1, {}}, {2, 10, {3, 4, 5}}, {5, -1, {}}};
  for (const auto& c : clamped) {
    EXPECT_EQ(values(vqc_SubVecMap(c.offs, c.size).map(v({1, 2, 3, 4, 5}))), c.out)
        << c.offs << ", " << c.size;
  }
  EXPECT_EQ(values(vop_SubVecMap(5, -1).map(v({1, 2, 3, 4, 5}))), std::vector<float>{});
  ets_FloatVec out = v({9});
  // The operator module's map refuses what the other one cuts: 2 + 4 = 6 exceeds the five inputs,
  // and the output keeps its old value.
  EXPECT_EQ(errorText([&] { vop_SubVecMap(2, 4).map(v({1, 2, 3, 4, 5}), out); }),
            mapSignature("vop_SubVecMap") + "offs(2) + size(4) > inVecA.size()(5)");
  EXPECT_EQ(values(out), (std::vector<float>{9}));
}

TEST(TwinVecMapTest, OnlyTheOperatorChainTakesCollections) {
  vqc_init();
  const ebs_ObjectArr maps = subThenScale<Vop>();
  vop_VecMapArrChnVecMap chain;
  chain = maps;
  EXPECT_EQ(values(chain.map(v({1, 2, 3}))), (std::vector<float>{2, 4}));
  for (const char* name : {"vqc_VecMapArrChnVecMap", "vop_VecMapPrlArrVecMap",
                           "vqc_VecMapPrlArrVecMap"}) {
    ebs_ObjectRef ref;
    // The target is created by class name and assigned through the base class, so one loop covers
    // three unrelated types and the check happens at run time.
    ebs_Object& target = ref.create(ebs_classId(name));
    EXPECT_EQ(errorText([&] { target = maps; }),
              std::string("ert_Error ebs_Object& ") + name +
                  "::operator=( const ebs_Object& objectA ) : cannot convert "
                  "class 'ebs_ObjectArr&' into '" + name + "&'");
  }
}

}  // namespace
