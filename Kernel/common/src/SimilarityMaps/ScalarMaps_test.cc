/*
 * Checks the scalar maps, and two relators built on maps and normers, against values small enough
 * to work out by hand. Stages and relators mostly use maps of a constant value, so an expected
 * result depends only on the combining arithmetic. Objects are also written and read back, then
 * evaluated again to show that their fields survived. Refusals are provoked by setting public
 * fields to states that add or a constructor would not produce, and then calling map or reading
 * the stored form.
 */
#include "Kernel/common/src/SimilarityMaps/ScalarMaps.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/SimilarityMaps/Relators.h"
#include "Kernel/common/src/SimilarityMaps/SimNormer.h"
#include "Kernel/common/src/Statistics/Kernels.h"
#include "Kernel/common/src/Statistics/SVM.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/Warnings.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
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

class ScalarMapsTest : public ::testing::Test {
 protected:
  // Run before every test, so no test relies on another having done it.
  void SetUp() override { vfs_init(); }
};

TEST_F(ScalarMapsTest, Cascade) {
  vfs_CascadeMap none;
  EXPECT_EQ(none.map(vec({1})), 1.0f);
  vfs_CascadeMap cascade;
  cascade.add(constant(0.8f), 0.5f);
  cascade.add(constant(0.6f), 0.4f);
  // The half-margins are (0.8 - 0.5) / 2 = 0.15 and (0.6 - 0.4) / 2 = 0.1, with mean 0.125.
  EXPECT_FLOAT_EQ(cascade.map(vec({1})), 0.125f);
  vfs_CascadeMap failsLate;
  failsLate.add(constant(0.8f), 0.5f);
  failsLate.add(constant(0.2f), 0.4f);
  // The first stage passes with 0.15 and the second fails, giving (0.15 - 2) / 2.
  EXPECT_FLOAT_EQ(failsLate.map(vec({1})), -0.925f);
  // A failing first stage gives -1; the second stage, which would throw
  // (no kernel), is never evaluated.
  vfs_CascadeMap failsFirst;
  failsFirst.add(constant(0.3f), 0.5f);
  failsFirst.add(vfs_KernelScalarMap(), 0.0f);
  EXPECT_EQ(failsFirst.map(vec({1})), -1.0f);
  vfs_CascadeMap atThreshold;
  atThreshold.add(constant(0.5f), 0.5f);
  // A value equal to its threshold passes: the half-margin is 0, which is not negative.
  EXPECT_EQ(atThreshold.map(vec({1})), 0.0f);
  // Stored stage order and thresholds come back.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfs_CascadeMap back = roundTrip(failsLate, kind);
    EXPECT_EQ(values(back.thrArrE), values(failsLate.thrArrE));
    // This value also proves the order, because with the stages swapped the failing one would come
    // first and give -1.
    EXPECT_FLOAT_EQ(back.map(vec({1})), -0.925f);
  }
  // Counts that differ and empty stages are refused on reading and in map.
  vfs_CascadeMap uneven = cascade;
  // Appending to the field directly bypasses add and leaves three thresholds for two stages.
  // Writing accepts this; the reader refuses it.
  uneven.thrArrE.add(0.1f);
  EXPECT_NE(errorText([&] { roundTrip(uneven, esm_IO_ASCII); }).find("3 thresholds for 2 stages"),
            std::string::npos);
  EXPECT_EQ(errorText([&] { uneven.map(vec({1})); }),
            "ert_Error float vfs_CascadeMap::map( const ets_FloatVec& vecA ) "
            "const:\n3 thresholds for 2 stages");
  vfs_CascadeMap hollow = cascade;
  // Empties the second reference but keeps its place, so the counts still agree and the element
  // check is what fails.
  hollow.mapArrE[1].free();
  EXPECT_NE(errorText([&] { roundTrip(hollow, esm_IO_BINARY); })
                .find("element 1 of 'map arr' holds nothing, not a 'ets_ScalarMap'"),
            std::string::npos);
  // The first stage passes with 0.8 against 0.5, so evaluation does reach element 1.
  EXPECT_EQ(errorText([&] { hollow.map(vec({1})); }),
            "ert_Error float vfs_CascadeMap::map( const ets_FloatVec& vecA ) "
            "const:\nelement 1 holds nothing, not a 'ets_ScalarMap'");
}

TEST_F(ScalarMapsTest, Hist2D) {
  vfs_Hist2DScalarMap map;
  map.vxE = vec({1, 0});
  map.vyE = vec({0, 1});
  map.confImageE.size(3, 3);
  // Each byte tells its cell: row 0 holds 0, 10 and 20, so a wrong row or column shows up in the
  // result.
  for (int32 i = 0; i < 9; ++i) map.confImageE.pixels()[i] = static_cast<uint8>(10 * i);
  map.confImageE.pixels()[8] = 255;
  map.confImageE.pixels()[4] = 128;
  const struct {
    float x, y;
    float value;
  } cases[] = {
      {-0.5f, -1, 0.0f},           // x = 0.25: 0.5 rounds to column 0
      {0.5f, -1, 20 / 256.0f},     // x = 0.75: 1.5 rounds to column 2
      {5, 5, 0.99609375f},         // clamped to the last cell, byte 255
      {-5, -5, 0.0f},              // clamped to the first cell
      {0, 0, 0.5f},                // the centre, byte 128
      {0, -1, 10 / 256.0f},
  };
  for (const auto& c : cases) {
    // Exact comparison works because a byte divided by 256 is an exact float.
    EXPECT_EQ(map.map(vec({c.x, c.y})), c.value) << c.x << " " << c.y;
  }
  map.txE = 0.5f;  // shifts x by -0.5 before the table
  // x becomes ((0.5 - 0.5) + 1) / 2 = 0.5, which is column 1 of three, and y = -1 selects row 0,
  // so byte 10 is read.
  EXPECT_EQ(map.map(vec({0.5f, -1})), 10 / 256.0f);
  const vfs_Hist2DScalarMap back = roundTrip(map, esm_IO_BINARY);
  EXPECT_EQ(back.map(vec({0.5f, -1})), 10 / 256.0f);
  EXPECT_EQ(text(map).find("vfs_Hist2DScalarMap 1.00\nvx =         ets_FloatVec"), 0u);
  const std::string sig =
      "ert_Error float vfs_Hist2DScalarMap::map( const ets_FloatVec& vecA ) const:\n";
  EXPECT_EQ(errorText([&] { map.map(vec({1})); }),
            sig + "directions of 2 and 2 elements for a vector of 1");
  map.confImageE.free();
  EXPECT_EQ(errorText([&] { map.map(vec({1, 1})); }), sig + "the confidence image is empty");
}

TEST_F(ScalarMapsTest, KernelScalarMap) {
  vfs_KernelScalarMap map;
  map.kernelE = est_IdentityKernel();
  map.vecE = vec({1, 2});
  // The kernel gives the plain dot product, 3 * 1 + 4 * 2 = 11.
  EXPECT_EQ(map.map(vec({3, 4})), 11.0f);
  EXPECT_EQ(roundTrip(map, esm_IO_ASCII).map(vec({3, 4})), 11.0f);
  EXPECT_EQ(errorText([] { vfs_KernelScalarMap().map(vec({1})); }),
            "ert_Error float vfs_KernelScalarMap::map( const ets_FloatVec& vecA ) "
            "const:\nno kernel (the reference holds nothing)");
  // The reference takes any object, so a wrong kernel can be set and written; the refusal comes
  // when it is read.
  map.kernelE = vfs_CascadeMap();
  EXPECT_NE(errorText([&] { roundTrip(map, esm_IO_ASCII); })
                .find("'kernel' holds a 'vfs_CascadeMap', not a 'ets_ScalarRelation'"),
            std::string::npos);
  EXPECT_EQ(errorText([&] { map = ebs_IntObj(1); }),
            "ert_Error ebs_Object& vfs_KernelScalarMap::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'ebs_IntObj&' into "
            "'vfs_KernelScalarMap&'");
  EXPECT_TRUE(map == constant(1));  // equal to any scalar map
}

evc_FloatCue cue(std::initializer_list<float> valuesA) {
  evc_FloatCue c;
  c.vecE = vec(valuesA);
  return c;
}

TEST_F(ScalarMapsTest, ScalarMapRelator) {
  const evc_FloatCue a = cue({0.2f, 0.3f, 0.1f}), b = cue({1, 1, 1});
  vfs_ScalarMapRelator relator;
  // Without a scalar map the similarity is the sum of the elementwise products, 0.2 + 0.3 + 0.1.
  EXPECT_FLOAT_EQ(relator.sim(a, b), 0.6f);
  for (float m : {-1.0f, 0.0f, 1.0f, 3.0f}) {
    relator.scalarMapE = constant(m);
    // The map's value m is taken to (m + 1) / 2 without clamping, so 3 gives 2.
    EXPECT_FLOAT_EQ(relator.sim(a, b), (m + 1) / 2) << m;
  }
  EXPECT_FALSE(relator.simIsThreadSafe());
  const vfs_ScalarMapRelator back = roundTrip(relator, esm_IO_ASCII);
  // The relator still holds the map of the loop's last pass, the constant 3.
  EXPECT_FLOAT_EQ(back.sim(a, b), 2.0f);
  EXPECT_EQ(text(vfs_ScalarMapRelator()),
            "vfs_ScalarMapRelator 1.00\nscalar map = ebs_ObjectRef to NULL \n");
}

TEST_F(ScalarMapsTest, NormedGalleryRelator) {
  const evc_FloatCue probe = cue({0.6f, 0.8f});
  ebs_ObjectArr gallery;
  gallery.add(cue({0.6f, 0.8f}));
  gallery.add(cue({0.8f, 0.6f}));
  gallery.add(cue({1, 0}));
  vfs_RelatorSimNormerArrRelator relator;
  ebs_FloatArr out;
  // With neither relator nor normer set, the results are the probe's own similarities.
  relator.sim(probe, gallery, out);
  ASSERT_EQ(out.size(), 3);
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i], probe.sim(dynamic_cast<const evc_Cue&>(gallery.object(i))));
  }
  relator.relatorE = vfs_ScalarMapRelator();  // sums of products: 1, 0.96, 0.6
  relator.simNormerE = vfs_AvgSimNormer();
  relator.sim(probe, gallery, out);
  // The mean is 2.56 / 3, about 0.8533. Centring takes 1 to about 0.5733, 0.96 to 0.5533 and 0.6
  // to 0.3733.
  const float mean = (1.0f + 0.96f + 0.6f) / 3;
  EXPECT_NEAR(out[0], ((1 - mean) + 1.0f) / 2, 1e-6f);
  EXPECT_NEAR(out[2], ((1 - mean) + 0.6f) / 2, 1e-6f);
  {
    // An empty gallery still reaches the normer (the mean of nothing warns).
    kernel_testing::WarningCollector warnings;
    relator.sim(probe, ebs_ObjectArr(), out);
    EXPECT_EQ(out.size(), 0);
    EXPECT_EQ(warnings.texts.size(), 1u);
  }
  const std::string stored = text(relator);
  // The stored form has two version lines, the class header and then a bare 1.00, before the first
  // field.
  EXPECT_EQ(stored.find("vfs_RelatorSimNormerArrRelator 1.00\n1.00\nrelator =    ebs_ObjectRef"), 0u)
      << stored;
  EXPECT_NE(stored.find("\nsim normer = ebs_ObjectRef to vfs_AvgSimNormer"), std::string::npos);
  const vfs_RelatorSimNormerArrRelator back = roundTrip(relator, esm_IO_BINARY);
  ebs_FloatArr again;
  back.sim(probe, gallery, again);
  EXPECT_NEAR(again[1], ((1 - mean) + 0.96f) / 2, 1e-6f);
  EXPECT_TRUE(back == evc_ArrRelator());
  // Appends an entry that holds nothing, at index 3 behind the three cues.
  gallery.add();
  EXPECT_NE(errorText([&] { relator.sim(probe, gallery, out); }).find("gallery element 3 is empty, not a cue"),
            std::string::npos);
}

}  // namespace
