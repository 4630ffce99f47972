/*
 * Checks the map interfaces, map arrays and the normalizer with two small vector maps registered
 * under a library number of their own. The fixture registers them before the first test, so that
 * stored arrays can create them by class name. Chains are run directly, after storing and reading
 * back, and with contents that must be refused. The last test walks the tensor class ids and pins
 * which of them the creator builds.
 */
#include "Kernel/common/src/Tensor/Map.h"

#include <algorithm>
#include <functional>
#include <string>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/Registry.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::ByteInStream;
using kernel_testing::ByteOutStream;

using kernel_testing::errorText;

// Two test-only vector maps in a spare library row: add one to every
// element, and double every element.
ebs_ClassId testTableG[3] = {
    ebs_ClassId(26u << 12, "e26_NoClass", "e26_NoClass"),
    ebs_ClassId(26u << 12 | 1, "e26_AddOne", "ets_VectorMap"),
    ebs_ClassId(26u << 12 | 2, "e26_Twice", "ets_VectorMap"),
};
// Together with Twice this shows the order of a chain: 1 gives (1 + 1) * 2 = 4, while the reverse
// order would give 1 * 2 + 1 = 3.
class AddOne : public ets_VectorMap {
 public:
  const ebs_ClassId& pid() const override { return testTableG[1]; }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override {
    outA = inA;
    for (int32 i = 0; i < outA.size(); ++i) outA[i] += 1;
  }
};
class Twice : public ets_VectorMap {
 public:
  const ebs_ClassId& pid() const override { return testTableG[2]; }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override {
    outA = inA * 2.0f;
  }
};
// The low 12 bits select the class: row 1 is AddOne, and any other row gives Twice.
ebs_Object* createTest(uint32 idA) {
  if ((idA & 0xfff) == 1) return new AddOne();
  return new Twice();
}

ets_FloatVec vec(std::initializer_list<float> valuesA) {
  ets_FloatVec v;
  for (float x : valuesA) v.add(x);
  return v;
}

class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp() runs before each test, while the registration lasts for the whole program; the
    // static flag keeps library 26 from being registered twice.
    static bool registered = false;
    ets_init();
    if (!registered) {
      registered = true;
      ebs_registerLib(26, testTableG, 3, createTest);
    }
  }
};

TEST_F(MapTest, InterfacesCompareAndRefuseByClass) {
  AddOne a;
  Twice b;
  // Equality by kind: the two compute different things and still compare equal. The float vector
  // below is an object of another kind.
  EXPECT_TRUE(a.ets_VectorMap::operator==(b));
  EXPECT_FALSE(a.ets_VectorMap::operator==(ets_FloatVec()));
  class ConstantMap : public ets_ScalarMap {
   public:
    float map(const ets_FloatVec&) const override { return 1; }
  } scalar;
  // The implicit assignment of the local class hides the inherited converting one, so it is
  // reached through an ebs_Object reference.
  EXPECT_EQ(errorText([&] { static_cast<ebs_Object&>(scalar) = ets_FloatVec(); }),
            "ert_Error ebs_Object& ets_ScalarMap::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ets_FloatVec&' into "
            "'ets_ScalarMap&'");
  class Sum : public ets_ScalarRelation {
   public:
    using ets_ScalarRelation::relation;
    float relation(const ets_FloatVec& aA, const ets_FloatVec& bA) const override {
      return aA[0] + bA[0];
    }
  } sum;
  // The one-argument form passes the vector twice: 2 + 2 = 4.
  EXPECT_EQ(sum.relation(vec({2})), 4.0f);
  EXPECT_FALSE(sum.linear());
}

TEST_F(MapTest, MapArraysApplyInOrder) {
  // Nothing is referenced, so the array has to act as the identity.
  ets_VectorMapArr identity;
  EXPECT_TRUE(identity.map(vec({1, 2})) == vec({1, 2}));
  ebs_ObjectArr maps;
  maps.add(AddOne());
  maps.add(Twice());
  ets_VectorMapArr chain;
  static_cast<ebs_Object&>(chain) = maps;
  EXPECT_TRUE(chain(vec({1, 2})) == vec({4, 6}));  // Twice(AddOne(v))
  maps.add(AddOne());  // the map array holds its own copy
  EXPECT_TRUE(chain(vec({1, 2})) == vec({4, 6}));

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    chain.write(out);
    if (kind == esm_IO_ASCII) {
      EXPECT_EQ(out.bytes().find("ets_VectorMapArr 1.00\nmap arr ref = "
                                 "ebs_ObjectRef to ebs_ObjectArr "),
                0u);
    }
    // The stream must be read in the kind it was written in.
    ByteInStream in(out.bytes(), kind);
    ets_VectorMapArr back;
    back.read(in);
    // (0 + 1) * 2 = 2, so both the maps and their order survived storing.
    EXPECT_TRUE(back(vec({0})) == vec({2}));
  }

  // A reference to no collection, or to elements that are no maps, is
  // refused on reading and before mapping.
  ByteInStream notCollection(
      "ets_VectorMapArr 1.00 map arr ref = ebs_ObjectRef to ebs_IntObj 3 ");
  ets_VectorMapArr bad;
  EXPECT_NE(errorText([&] { bad.read(notCollection); }).find("no object collection"),
            std::string::npos);
  ByteInStream notMaps(
      "ets_VectorMapArr 1.00 map arr ref = ebs_ObjectRef to ebs_ObjectArr "
      "size = 1 ebs_IntObj 3 ");
  EXPECT_NE(errorText([&] { bad.read(notMaps); }).find("is no 'ets_VectorMap'"),
            std::string::npos);
  // An empty slot among the maps, written and read back, is refused too.
  ebs_ObjectArr holed;
  // Makes one slot without putting an object into it.
  holed.size(1);
  ets_VectorMapArr withHole;
  // Neither this assignment nor writing looks at the elements; the empty slot is found on reading
  // and on mapping.
  withHole.mapArrRefE = holed;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    ByteOutStream out(kind);
    withHole.write(out);
    ByteInStream in(out.bytes(), kind);
    EXPECT_NE(errorText([&] { bad.read(in); }).find("element 0 is empty"),
              std::string::npos);
  }
  EXPECT_NE(errorText([&] { withHole.map(vec({1})); }).find("element 0 is empty"),
            std::string::npos);
  // Set past the array's own assignment, so that the check made before mapping has to find it.
  bad.mapArrRefE = ebs_IntObj(1);
  EXPECT_THROW(bad.map(vec({1})), ert_Error);
}

TEST_F(MapTest, Normalizer) {
  ets_Normalizer n;
  EXPECT_TRUE(n(vec({3, 4})) == vec({0.6f, 0.8f}));
  // A zero vector has no direction; it must come back unchanged and not divided by its length of
  // 0.
  EXPECT_TRUE(n(vec({0, 0})) == vec({0, 0}));
  EXPECT_EQ(n(vec({})).size(), 0);
  ByteOutStream out;
  n.write(out);
  EXPECT_EQ(out.bytes(), "ets_Normalizer 1.00\n");
  ByteInStream in(out.bytes());
  ets_Normalizer back;
  back.read(in);
  // 4138 is 1 << 12 | 42, row 42 of library 1. The caller owns the created object and deletes it.
  ebs_Object* made = ets_create(4138);
  EXPECT_TRUE(dynamic_cast<ets_Normalizer&>(*made)(vec({0, 2})) == vec({0, 1}));
  delete made;
}

TEST_F(MapTest, EveryTensorIdThroughTheCreator) {
  // The ids that must create an object. A class added to or taken from the creator has to be
  // changed here too.
  const uint32 built[] = {4097, 4100, 4105, 4106, 4108, 4109, 4110, 4112, 4113,
                          4116, 4118, 4120, 4123, 4125, 4127, 4128, 4138, 4139, 4140, 4143, 4144,
                          // rectangles and triangles
                          4115, 4122, 4126, 4147,
                          // sparse forms
                          4132, 4133,
                          // compact forms
                          4134, 4135, 4136};
  // Covers 52 rows, 4096 to 4147; an id not in the list must be refused with an error saying it is
  // disabled.
  for (uint32 id = 4096; id < 4148; ++id) {
    bool creatable = std::find(std::begin(built), std::end(built), id) != std::end(built);
    if (creatable) {
      ebs_Object* made = ets_create(id);
      EXPECT_EQ(made->pid().idE, id);
      delete made;
    } else {
      EXPECT_NE(errorText([&] { ets_create(id); }).find("disabled"),
                std::string::npos)
          << id;
    }
  }
}

}  // namespace
