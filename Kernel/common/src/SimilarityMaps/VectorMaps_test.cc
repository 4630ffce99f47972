/*
 * Exercises the vector maps through small factories that build configured maps. A table of inputs
 * checks results or the start of the error text; then come layout changes between calls, stored
 * forms, refused reads and assignment through base classes. errorText runs a lambda and hands back
 * the message of what it threw, or "no error", so that refusals compare as plain strings.
 * Successful table cases also map in place and through a clone; refused ones must leave the output
 * vector as it was. The fixture runs vfs_init before each test.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/SimilarityMaps/BiMap.h"
#include "Kernel/common/src/SimilarityMaps/IdentityMap.h"
#include "Kernel/common/src/SimilarityMaps/Projector.h"
#include "Kernel/common/src/SimilarityMaps/SplitMap.h"
#include "Kernel/common/src/SimilarityMaps/SubVecMap.h"
#include "Kernel/common/src/SimilarityMaps/TransVecMap.h"
#include "Kernel/common/src/Statistics/SVM.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/SimilarityMaps/testing/Maps.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;
using kernel_testing::values;
using vfs_testing::constant;
using vfs_testing::vec;

class VectorMapsTest : public ::testing::Test {
 protected:
  void SetUp() override { vfs_init(); }
};

// A size of -1 takes the rest of the input: (3, -1) on five elements yields the last two, and (5,
// -1) yields none. An offset past the end, such as 6, is refused.
vfs_SubVecMap subVec(int32 offsetA, int32 sizeA) {
  vfs_SubVecMap map;
  map.offsetE = offsetA;
  map.sizeE = sizeA;
  return map;
}

vfs_TransVecMap trans(std::initializer_list<float> valuesA) {
  vfs_TransVecMap map;
  map.vecE = vec(valuesA);
  return map;
}

// Stretches [offs1, offs1 + size1) and [offs2, offs2 + size2), each through
// the identity unless left out.
vfs_SplitMap split(int32 offs1A, int32 size1A, int32 offs2A, int32 size2A,
                   bool map1A = true, bool map2A = true) {
  vfs_SplitMap map;
  map.offs1E = offs1A;
  map.size1E = size1A;
  map.offs2E = offs2A;
  map.size2E = size2A;
  if (map1A) map.map1RefE = vfs_IdentityMap();
  if (map2A) map.map2RefE = vfs_IdentityMap();
  return map;
}

// h Q(x) + (1 - h) R(x) with Q the identity and R adding 10.
vfs_BiMap blend(float hA) {
  // constant(hA) fixes the weight whatever the input: 0.25 on {1, 2} gives 0.25 * 1 + 0.75 * 11 =
  // 8.5 for the first element. R adds a vector of two elements, so a non-empty input to it must
  // have two as well.
  vfs_BiMap map;
  map.scalarMapRefE = constant(hA);
  map.mapQRefE = vfs_IdentityMap();
  map.mapRRefE = trans({10, 10});
  return map;
}

// The projector sums (x . row) row over the rows without normalising: {2, 0} on {1, 1} gives 2 *
// {2, 0} = {4, 0}.
vfs_Projector projector(std::initializer_list<std::initializer_list<float>> rowsA) {
  vfs_Projector map;
  // Width comes first and is taken from the first row, so rowsA must not be empty; the case
  // without rows uses a default vfs_Projector instead.
  map.altE.size(static_cast<int32>(rowsA.begin()->size()),
                static_cast<int32>(rowsA.size()));
  int32 i = 0;
  for (auto row : rowsA) map.altE.row(i++, vec(row));
  return map;
}

// Error texts are compared character by character, so these must repeat the signatures as the maps
// print them; this one starts without const, unlike the two below.
const char kSubVecSig[] =
    "ets_VectorMap& vfs_SubVecMap::map( const ets_FloatVec& inVecA, "
    "ets_FloatVec& outVecA ) const:\n";
const char kSplitSig[] =
    "const ets_VectorMap& vfs_SplitMap::map( const ets_FloatVec& inVecA, "
    "ets_FloatVec& outVecA ) const:\n";
const char kBiSig[] =
    "const ets_VectorMap& vfs_BiMap::map( const ets_FloatVec& inVecA, "
    "ets_FloatVec& outVecA ) const:\n";

TEST_F(VectorMapsTest, MapsAndTheirRefusals) {
  vfs_BiMap noScalar = blend(0.5f);
  noScalar.scalarMapRefE.free();
  vfs_BiMap wrongScalar = blend(0.5f);
  wrongScalar.scalarMapRefE = vfs_IdentityMap();
  vfs_BiMap noQ = blend(0.5f);
  // With both references empty the expected message names map 1, which pins down that Q is checked
  // before R.
  noQ.mapQRefE.free();
  noQ.mapRRefE.free();
  vfs_BiMap noR = blend(0.5f);
  // A filled reference of the wrong class is refused just like an empty one.
  noR.mapRRefE = ebs_IntObj(3);
  // With {1, 2} the main pre map yields {2, 3}, so Q gives 2 and R gives 12 first: 0.25 * 2 + 0.75
  // * 12 = 9.5.
  vfs_BiMap prePost = blend(0.25f);
  prePost.mainPreMapRefE = trans({1, 1});
  prePost.weightPreMapRefE = vfs_IdentityMap();
  // The case near the int32 limit has an offset and a size whose sum exceeds int32, so a bounds
  // check that simply adds them could miss it.
  const struct {
    const char* what;
    std::shared_ptr<ets_VectorMap> map;
    ets_FloatVec in;
    std::vector<float> out;
    std::string error;  // empty: out is expected
  } cases[] = {
      {"identity", std::make_shared<vfs_IdentityMap>(), vec({1, 2}), {1, 2}, ""},
      {"identity of nothing", std::make_shared<vfs_IdentityMap>(), vec({}), {}, ""},
      {"sub (3, -1)", std::make_shared<vfs_SubVecMap>(subVec(3, -1)),
       vec({1, 2, 3, 4, 5}), {4, 5}, ""},
      {"sub (5, -1)", std::make_shared<vfs_SubVecMap>(subVec(5, -1)),
       vec({1, 2, 3, 4, 5}), {}, ""},
      {"sub (2, 4)", std::make_shared<vfs_SubVecMap>(subVec(2, 4)),
       vec({1, 2, 3, 4, 5}), {},
       std::string("ert_Error ") + kSubVecSig + "input vector too small"},
      {"sub (6, -1)", std::make_shared<vfs_SubVecMap>(subVec(6, -1)),
       vec({1, 2, 3, 4, 5}), {},
       std::string("ert_Error ") + kSubVecSig + "input vector too small"},
      {"sub near the int32 limit",
       std::make_shared<vfs_SubVecMap>(subVec(2, 0x7fffffff)),
       vec({1, 2, 3}), {},
       std::string("ert_Error ") + kSubVecSig + "input vector too small"},
      {"trans", std::make_shared<vfs_TransVecMap>(trans({1, -1})), vec({1, 2}),
       {2, 1}, ""},
      {"trans by nothing", std::make_shared<vfs_TransVecMap>(trans({})),
       vec({1, 2}), {1, 2}, ""},
      {"trans of nothing", std::make_shared<vfs_TransVecMap>(trans({3, 4})),
       vec({}), {3, 4}, ""},
      {"trans of another size", std::make_shared<vfs_TransVecMap>(trans({3, 4})),
       vec({1, 2, 3}), {},
       "ert_Error ets_FloatVec& ets_FloatVec::operator+=( const ets_FloatVec& "
       "floatVecA ):\nfloatVecA.sizeE (2) != sizeE (3)"},
      {"split overlapping", std::make_shared<vfs_SplitMap>(split(0, 3, 2, 3)),
       vec({1, 2, 3, 4, 5}), {1, 2, 3, 3, 4, 5}, ""},
      {"split in reverse order", std::make_shared<vfs_SplitMap>(split(3, 2, 0, 1)),
       vec({1, 2, 3, 4, 5}), {4, 5, 1}, ""},
      {"split without map 1",
       std::make_shared<vfs_SplitMap>(split(0, 3, 2, 3, false, true)),
       vec({1, 2, 3, 4, 5}), {3, 4, 5}, ""},
      {"split without maps",
       std::make_shared<vfs_SplitMap>(split(0, 3, 2, 3, false, false)),
       vec({1, 2, 3, 4, 5}), {}, ""},
      {"split past the input", std::make_shared<vfs_SplitMap>(split(0, 3, 2, 3)),
       vec({1, 2, 3, 4}), {},
       std::string("ert_Error ") + kSplitSig + "input vector size too small"},
      {"split with a negative offset",
       std::make_shared<vfs_SplitMap>(split(-2, 3, 0, 1)), vec({1, 2, 3}), {},
       std::string("ert_Error ") + kSplitSig +
           "negative offset or size (-2, 3, 0, 1)"},
      {"blend 1", std::make_shared<vfs_BiMap>(blend(1)), vec({1, 2}), {1, 2}, ""},
      {"blend 0.25", std::make_shared<vfs_BiMap>(blend(0.25f)), vec({1, 2}),
       {8.5f, 9.5f}, ""},
      {"blend 2 extrapolates", std::make_shared<vfs_BiMap>(blend(2)),
       vec({1, 2}), {-9, -8}, ""},
      // x = in + 1 enters Q and R; the weight sees the input as it is.
      {"blend after pre maps", std::make_shared<vfs_BiMap>(prePost), vec({1, 2}),
       {9.5f, 10.5f}, ""},
      {"blend without scalar map", std::make_shared<vfs_BiMap>(noScalar),
       vec({1, 2}), {},
       std::string("ert_Error ") + kBiSig + "Missing or incorrect scalar map"},
      {"blend with a vector map for weight",
       std::make_shared<vfs_BiMap>(wrongScalar), vec({1, 2}), {},
       std::string("ert_Error ") + kBiSig + "Missing or incorrect scalar map"},
      {"blend without Q and R", std::make_shared<vfs_BiMap>(noQ), vec({1, 2}), {},
       std::string("ert_Error ") + kBiSig + "Missing or incorrect vector map 1"},
      {"blend with no map for R", std::make_shared<vfs_BiMap>(noR), vec({1, 2}),
       {}, std::string("ert_Error ") + kBiSig + "Missing or incorrect vector map 2"},
      {"projector", std::make_shared<vfs_Projector>(projector({{1, 0, 0}, {0, 1, 0}})),
       vec({1, 2, 3}), {1, 2, 0}, ""},
      {"projector does not normalise", std::make_shared<vfs_Projector>(projector({{2, 0}})),
       vec({1, 1}), {4, 0}, ""},
      {"projector uses the leading elements",
       std::make_shared<vfs_Projector>(projector({{0, 1}})), vec({3, 4, 5}),
       {0, 4}, ""},
      {"projector without rows", std::make_shared<vfs_Projector>(), vec({1, 2}),
       {}, ""},
      {"projector on a short input",
       std::make_shared<vfs_Projector>(projector({{1, 0, 0}})), vec({1, 2}), {},
       "ert_Error const ets_VectorMap& vfs_Projector::map( const ets_FloatVec& "
       "inVecA, ets_FloatVec& outVecA ) const:\ninput vector size (2) is "
       "smaller than row 0 (3 elements)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The sevens are a marker: a success has to replace both size and contents, a refusal has to
    // leave them.
    ets_FloatVec out = vec({7, 7, 7});
    const std::string error = errorText([&] { c.map->map(c.in, out); });
    if (c.error.empty()) {
      EXPECT_EQ(error, "no error");
      EXPECT_EQ(values(out), c.out);
      // The output may be the input vector itself.
      ets_FloatVec inOut = c.in;
      // Fails for a map that resizes or writes its output before it has finished reading the
      // input, as the overlapping split could, which grows five elements to six.
      c.map->map(inOut, inOut);
      EXPECT_EQ(values(inOut), c.out);
      // And a copy maps alike.
      ets_FloatVec copied;
      static_cast<ets_VectorMap&>(*c.map->clone()).map(c.in, copied);
      EXPECT_EQ(values(copied), c.out);
    } else {
      EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
      EXPECT_EQ(values(out), std::vector<float>({7, 7, 7}));
    }
  }
}

// Changes the layout fields between calls on one map and one output vector, which catches anything
// kept from an earlier call.
TEST_F(VectorMapsTest, SplitOutputFollowsTheLayoutOfEachCall) {
  vfs_SplitMap map = split(0, 3, 2, 3);
  ets_FloatVec out;
  map.map(vec({1, 2, 3, 4, 5}), out);
  EXPECT_EQ(values(out), std::vector<float>({1, 2, 3, 3, 4, 5}));
  // The first stretch is now {1}. The second is still {3, 4, 5}, and the sub map drops its first
  // element, so three values replace the former six.
  map.size1E = 1;
  map.map2RefE = subVec(1, -1);
  map.map(vec({1, 2, 3, 4, 5}), out);
  EXPECT_EQ(values(out), std::vector<float>({1, 4, 5}));
  map.map(vec({6, 7, 8, 9, 10}), out);
  EXPECT_EQ(values(out), std::vector<float>({6, 9, 10}));
  EXPECT_FALSE(out.shrink());
  const vfs_SplitMap copy(map);
  ets_FloatVec other;
  copy.map(vec({1, 2, 3, 4, 5}), other);
  EXPECT_EQ(values(other), std::vector<float>({1, 4, 5}));
}

TEST_F(VectorMapsTest, StoredFormsPadLabelsAndReadThemBare) {
  EXPECT_EQ(text(subVec(3, -1)), "vfs_SubVecMap 1.00\noffset = 3\nsize =   -1\n");
  // Single blanks in place of padding and newlines are accepted when reading.
  const vfs_SubVecMap bare = readText<vfs_SubVecMap>(
      "vfs_SubVecMap 1.00 offset = 2 size = 1");
  EXPECT_EQ(bare.offsetE, 2);
  EXPECT_EQ(bare.sizeE, 1);
  // The leading newline in each search string pins the label to the start of a line, and the
  // trailing blanks pin its padding.
  const std::string blendText = text(blend(0.25f));
  for (const char* label : {"\nscalar map = ", "\nmap Q =      ", "\nmap R =      ",
                            "\nweight pre map = ", "\nmain pre map =   "}) {
    EXPECT_NE(blendText.find(label), std::string::npos) << label;
  }
  EXPECT_NE(text(split(0, 1, 2, 3)).find("\noffs 1 = 0\nsize 1 = 1\noffs 2 = 2\nsize 2 = 3\nmap 1 = "),
            std::string::npos);
  EXPECT_NE(text(projector({{1, 2}})).find("\nalt = ets_FloatMat"), std::string::npos);
  EXPECT_NE(text(trans({1})).find("\nvec = ets_FloatVec"), std::string::npos);

  // Configured maps come back mapping alike, in both stream kinds.
  vfs_BiMap nested = blend(0.25f);
  // The split turns {1, 2, 3} into {1, 3}, the two elements that R needs, while the weight's pre
  // map works on all three. The blend is then {8.5, 10.5}.
  nested.mainPreMapRefE = split(0, 1, 2, 1);
  nested.weightPreMapRefE = projector({{1, 0, 0}});
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    SCOPED_TRACE(kind);
    const vfs_BiMap back = roundTrip(nested, kind);
    EXPECT_EQ(values(back.map(vec({1, 2, 3}))), values(nested.map(vec({1, 2, 3}))));
    const vfs_SubVecMap sub = roundTrip(subVec(3, -1), kind);
    EXPECT_EQ(sub.offsetE, 3);
    EXPECT_EQ(sub.sizeE, -1);
    EXPECT_EQ(values(roundTrip(trans({1, 2}), kind).vecE), values(vec({1, 2})));
    // The rows are the unit axes in swapped order, so the projection returns {3, 4} unchanged.
    EXPECT_EQ(values(roundTrip(projector({{0, 1}, {1, 0}}), kind).map(vec({3, 4}))),
              values(vec({3, 4})));
  }
}

// Version 1.01 in the text is compared as the number 101 with the class's 100, and data newer than
// the class is refused.
TEST_F(VectorMapsTest, ReadingRefusesNewerVersionsAndBadSplitLayouts) {
  EXPECT_EQ(errorText([] { readText<vfs_IdentityMap>("vfs_IdentityMap 1.01"); }),
            "ert_Error int32 ebs_version( ebs_InStream& inA, const ebs_ClassId& "
            "cidA, int32 versionA ):\nreading stream data into class "
            "'vfs_IdentityMap'\nversion number '101' of stream data is newer "
            "than version number '100' of class");
  const std::string layout = "vfs_SplitMap 1.00 offs 1 = 0 size 1 = 2 offs 2 = ";
  // Picks element 1 and then element 0, so {5, 6} maps to {6, 5}; a refused read that changed
  // anything would show in that result.
  vfs_SplitMap kept = split(1, 1, 0, 1);
  // The text of the second case ends right after the bad size, so the negative value has to be
  // reported before further fields are read. The third holds an object of a readable class that is
  // no vector map.
  const struct {
    std::string stored;
    std::string error;
  } cases[] = {
      {layout + "-1 size 2 = 1 map 1 = NULL map 2 = NULL", "'offs 2' is negative (-1)"},
      {"vfs_SplitMap 1.00 offs 1 = 0 size 1 = -3", "'size 1' is negative (-3)"},
      {layout + "0 size 2 = 1 map 1 = ebs_ObjectRef to ebs_IntObj 1.00 value = 3 "
                "map 2 = NULL",
       "'map 1' holds a 'ebs_IntObj', not a 'ets_VectorMap'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string error = errorText([&] {
      kernel_testing::ByteInStream in(c.stored, esm_IO_ASCII);
      kept.read(in);
    });
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // kept is shared by the cases, and a failed read must leave its fields and maps as they were,
    // not half replaced.
    EXPECT_EQ(kept.offs1E, 1);
    EXPECT_EQ(values(kept.map(vec({5, 6}))), values(vec({6, 5})));
  }
}

// Assigns through ebs_Object references, where the classes are compared at run time; an object of
// another class must be refused with both class names in the message.
TEST_F(VectorMapsTest, ConvertingAssignmentTakesItsOwnClassOnly) {
  const ebs_IntObj other(1);
  const struct {
    std::shared_ptr<ebs_Object> map;
    const char* name;
  } cases[] = {
      {std::make_shared<vfs_IdentityMap>(), "vfs_IdentityMap"},
      {std::make_shared<vfs_SubVecMap>(), "vfs_SubVecMap"},
      {std::make_shared<vfs_TransVecMap>(), "vfs_TransVecMap"},
      {std::make_shared<vfs_SplitMap>(), "vfs_SplitMap"},
      {std::make_shared<vfs_BiMap>(), "vfs_BiMap"},
      {std::make_shared<vfs_Projector>(), "vfs_Projector"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorText([&] { *c.map = other; }),
              std::string("ert_Error ebs_Object& ") + c.name +
                  "::operator=( const ebs_Object& objectA ) : cannot convert "
                  "class 'ebs_IntObj&' into '" + c.name + "&'");
    // Equal to any map of its class, whatever the fields; not to others.
    EXPECT_TRUE(*c.map == *c.map->clone());
    if (std::string(c.name) != "vfs_IdentityMap") {
      EXPECT_FALSE(*c.map == vfs_IdentityMap());
    }
  }
  vfs_SubVecMap sub;
  // Assignment through the base has to reach the derived class, or offsetE would keep its former
  // value.
  static_cast<ets_VectorMap&>(sub) = subVec(4, 1);
  EXPECT_EQ(sub.offsetE, 4);
  vfs_BiMap copied;
  // The cast selects the assignment from ebs_Object instead of the plain copy assignment. Weight 2
  // gives 2 * 1 - 1 * 11 = -9 for the first element.
  copied = static_cast<const ebs_Object&>(blend(2));
  EXPECT_EQ(values(copied.map(vec({1, 2}))), values(vec({-9, -8})));
  copied.free();
  EXPECT_TRUE(copied.scalarMapRefE.empty());
}

}  // namespace
