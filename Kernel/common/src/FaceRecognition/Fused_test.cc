/*
 * Tests the fused converter, cue and relator with small fixed cues whose similarities are set by
 * hand, so each expected number can be worked out on paper. Helpers build fused cues and relators
 * from plain lists and export flat templates, which some tests then damage word by word. Every
 * test calls vfr_init and e28_init before it creates objects.
 */
#include <string>
#include <vector>

#include "Kernel/common/src/FaceRecognition/FusedConverter.h"
#include "Kernel/common/src/FaceRecognition/FusedCue.h"
#include "Kernel/common/src/FaceRecognition/FusedRelator.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Types.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

// A fused cue of fixed cues of value 0 whose similarities to a value-0 cue
// are simsA.
vfr_FusedCue fused(const std::vector<float>& simsA) {
  vfr_FusedCue cue;
  for (float s : simsA) {
    e28_FixedCue sub(6, 0);
    // Two value-0 cues score 1 without bias, so a wanted 0.5 needs a bias of -0.5, and -1, the
    // mark of a position not comparable, needs -2.
    sub.biasE = s - 1.0f;
    cue.cueArrE.add(sub);
  }
  return cue;
}

// One plain evc_Relator per weight, so the relator and weight counts always match here.
vfr_FusedRelator relator(const std::vector<float>& weightsA) {
  vfr_FusedRelator r;
  for (float w : weightsA) {
    r.relatorArrE.add(evc_Relator());
    r.weightArrE.add(w);
  }
  return r;
}

std::vector<uint32> flat(const evc_Cue& cueA) {
  // The buffer is sized by the cue itself, because exportArr throws when it is too small.
  std::vector<uint32> words(size_t(cueA.exportArrSize()));
  cueA.exportArr(words.data(), int32(words.size()));
  return words;
}

// Compares fixed cues' flat templates by their values (word 2), like
// their own similarity without bias.
class WordRelator : public evc_Relator {
 public:
  float sim(const uint32* arr1A, int32, const uint32* arr2A, int32) const override {
    // The words are unsigned, so they are made signed before subtracting; values 0 and 2 then
    // differ by 2 and score 1/3.
    const float d = float(int32(arr1A[2]) - int32(arr2A[2]));
    return 1.0f / (1.0f + (d < 0 ? -d : d));
  }
  using evc_Relator::sim;
};

// Keeps the vector it was given and answers with a constant, which shows both what fuse passes in
// and that the map's result comes back unchanged.
class RecordingMap : public ets_ScalarMap {
 public:
  mutable std::vector<float> seenE;
  float map(const ets_FloatVec& inA) const override {
    seenE.assign(inA.arrPtrE, inA.arrPtrE + inA.size());
    return 0.25f;
  }
};

TEST(FusedTest, ConverterCollectsTheTemplatesOfItsModules) {
  vfr_init();
  e28_init();
  // With no modules the converter still delivers a fused cue, one with zero positions, wrapped in
  // an id cue that carries the image id.
  vfr_FusedConverter empty;
  epi_CommonDCR carrier;
  carrier.imageID(17);
  carrier.ready(true);
  empty.in(carrier);
  const epi_CommonDCR out = empty.out();
  const auto& idCue = dynamic_cast<const evc_IdCue&>(out.object(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(idCue.idE, 17);
  const auto& cue = dynamic_cast<const vfr_FusedCue&>(*idCue.cueCollectionRefE.get());
  EXPECT_EQ(cue.cueArrE.size(), 0);
  const std::vector<uint32> words = flat(cue);
  // Header only: five words, hence 20 bytes in word 0.
  ASSERT_EQ(words.size(), 5u);
  EXPECT_EQ(words[0], 20u);
  EXPECT_EQ(words[1], 0x40101Eu);
  EXPECT_EQ(words[2], 0u);
  EXPECT_EQ(words[3], 0u);
  // Unsigned addition wraps, so the check word can always bring the sum to this value.
  EXPECT_EQ(words[0] + words[1] + words[2] + words[3] + words[4], 0xFFFFFFFFu);

  // Two converters: each one's template becomes a sub-cue.
  vfr_FusedConverter both;
  // Each inner converter yields an empty fused cue, so the outer cue nests fused cues inside a
  // fused cue.
  both.converterListE.add(empty);
  both.converterListE.add(empty);
  both.in(carrier);
  const auto& outer =
      dynamic_cast<const evc_IdCue&>(both.out().object(epi_MAIN_VISUAL_CUE));
  const auto& two = dynamic_cast<const vfr_FusedCue&>(*outer.cueCollectionRefE.get());
  ASSERT_EQ(two.cueArrE.size(), 2);
  EXPECT_TRUE(two.cue(1).is(vfr_FUSED_CUE_ID));
  const std::vector<uint32> nested = flat(two);
  // Five words of outer header plus two nested templates of five words each.
  EXPECT_EQ(nested.size(), 15u);
  // The outer check word has to account for the nested words too, although each nested template
  // already sums to the same value by itself.
  uint32 sum = 0;
  for (uint32 w : nested) sum += w;
  EXPECT_EQ(sum, 0xFFFFFFFFu);
  const vfr_FusedConverter back = kernel_testing::roundTrip(both, esm_IO_BINARY);
  EXPECT_EQ(back.converterListE.size(), 2);
  // Four words are 16 bytes against the 60 needed, the two figures in the message.
  std::vector<uint32> small(4);
  EXPECT_EQ(errorText([&] { two.exportArr(small.data(), 4); }),
            "ert_Error int32 vfr_FusedCue::exportArr( uint32* arrA, int32 arrSizeA ) const:\n"
            "insufficient external cue-memory allocated\n60 bytes required\n16 bytes allocated\n");
}

TEST(FusedTest, CueAndRelatorSimilarities) {
  vfr_init();
  e28_init();
  // Has more positions than the cues it meets below, so the surplus ones must be ignored.
  const vfr_FusedCue probe = fused({1, 1, 1});
  // The cue's own similarity: the mean of the positions both have.
  EXPECT_FLOAT_EQ(fused({0.5f, 0.7f}).sim(probe), 0.6f);
  // No shared position means there is nothing to average, and the result is 0.
  EXPECT_EQ(vfr_FusedCue().sim(probe), 0.0f);
  EXPECT_EQ(errorText([&] { probe.sim(e28_FixedCue()); }),
            "ert_Error float vfr_FusedCue::sim( const evc_Cue& cueA ) const:\n cueA "
            "(e28_FixedCue) is not vfr_FusedCue");

  const vfr_FusedRelator r = relator({1, 3});
  // The second position is negative and drops out with its weight 3, leaving 0.5 / 1; counting it
  // would give (0.5 - 3) / 4.
  EXPECT_FLOAT_EQ(r.sim(fused({0.5f, -1}), probe), 0.5f);
  // With every position dropped the weight sum is 0, and 0 is returned instead of dividing.
  EXPECT_EQ(r.sim(fused({-1, -1}), probe), 0.0f);
  EXPECT_FLOAT_EQ(r.sim(fused({0.5f, 0.7f}), probe), (0.5f + 3 * 0.7f) / 4);
  EXPECT_FLOAT_EQ(relator({1, 1, 1}).sim(fused({0.2f, 0.4f}), probe), 0.3f);  // two positions
  ets_FloatVec v;
  r.vec(fused({0.5f, -1}), probe, v);
  // Unlike the mean, vec keeps the negative position: 3 times -1.
  EXPECT_EQ(kernel_testing::values(v), (std::vector<float>{0.5f, -3}));
  RecordingMap map;  // outlives the relator that points at it
  vfr_FusedRelator mapped = r;
  mapped.sclMapE.ptr(ebs_ObjectPtr(map));
  // The same cues give 0.5 without the map, so 0.25 can only come from it.
  EXPECT_EQ(mapped.sim(fused({0.5f, -1}), probe), 0.25f);
  EXPECT_EQ(map.seenE, (std::vector<float>{0.5f, -3}));
  EXPECT_EQ(errorText([&] { r.sim(e28_FixedCue(), probe); }),
            "ert_Error float vfr_FusedRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A "
            ") const:\nCannot compare e28_FixedCue with vfr_FusedCue");

  // Flat templates: sub-templates walked by their word 0, weighted mean.
  vfr_FusedCue values;
  values.cueArrE.add(e28_FixedCue(6, 0));
  values.cueArrE.add(e28_FixedCue(9, 2));
  WordRelator words;
  vfr_FusedRelator flatRelator;
  for (float w : {1.0f, 3.0f}) {
    // Both positions point at the one WordRelator, which is declared first and so is destroyed
    // after flatRelator.
    flatRelator.relatorArrE.add().ptr(ebs_ObjectPtr(words));
    flatRelator.weightArrE.add(w);
  }
  const std::vector<uint32> a = flat(values), b = flat(fused({1, 1}));
  // Position 0 compares 0 with 0 and scores 1; position 1 compares 2 with 0 and scores 1/3.
  // Weighted by 1 and 3 that is 2 / 4.
  EXPECT_FLOAT_EQ(flatRelator.sim(a.data(), int32(a.size()), b.data(), int32(b.size())),
                  (1.0f + 3.0f / 3.0f) / 4.0f);
}

// Each bad template passes the checks that come before the one it is meant to fail, so the
// expected messages also fix the order of the checks.
TEST(FusedTest, FlatTemplateChecksInOrder) {
  vfr_init();
  e28_init();
  const std::string prefix =
      "ert_Error virtual float vfr_FusedRelator::sim( const uint32* arr1A, int32 arr1SizeA, "
      "const uint32* arr2A, int32 arr2SizeA ) const:\n";
  const vfr_FusedRelator two = relator({1, 1});
  const std::vector<uint32> a2 = flat(fused({1, 1})), a3 = flat(fused({1, 1, 1}));
  auto compare = [&](const vfr_FusedRelator& rA, std::vector<uint32> xA, std::vector<uint32> yA,
                     int32 xSizeA = -1) {
    return errorText([&] {
      rA.sim(xA.data(), xSizeA < 0 ? int32(xA.size()) : xSizeA, yA.data(), int32(yA.size()));
    });
  };
  EXPECT_EQ(compare(two, {4}, a2), prefix + "Incorrect cue formet");
  // Claims 40 bytes, ten words, in a buffer of six.
  std::vector<uint32> claims40 = {40, 0x40101E, 0, 0, 0, 0};
  EXPECT_EQ(compare(two, claims40, a2), prefix + "Corrupt cue data");
  // The claimed four words do fit the buffer, but they are fewer than the five header words.
  EXPECT_EQ(compare(two, {16, 0x40101E, 0, 0}, a2), prefix + "Corrupt cue data");
  std::vector<uint32> other = a2;
  other[1] = 0x401006;
  EXPECT_EQ(compare(two, other, a2), prefix + "Cue relates to different object");
  EXPECT_EQ(compare(two, a2, a3), prefix + "Number of fused cues differ");
  // The two templates agree on two positions here, so only the three weights are out of step.
  EXPECT_EQ(compare(relator({1, 1, 1}), a2, a2), prefix + "Improper amount of weights");
  // Sub-templates that are empty or run past the template are refused
  // before they are read.
  std::vector<uint32> empty = a2;
  // Word 5, right after the header, is the length word of the first sub-template.
  empty[5] = 0;
  EXPECT_EQ(compare(two, empty, a2), prefix + "Corrupt cue data");
  std::vector<uint32> past = a2;
  // The first sub-template takes six words, so this is the length word of the second; it claims
  // 100 words where six are left.
  past[5 + 6] = 4 * 100;
  EXPECT_EQ(compare(two, past, a2), prefix + "Corrupt cue data");
  // Only rules out that the intact template is taken for corrupt; what the plain relators make of
  // the words is left open.
  EXPECT_NE(compare(two, a2, a2), prefix + "Corrupt cue data");
}

TEST(FusedTest, RelatorStoredForms) {
  vfr_init();
  e28_init();
  const vfr_FusedRelator r = relator({1, 3});
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfr_FusedRelator back = kernel_testing::roundTrip(r, kind);
    EXPECT_EQ(kernel_testing::values(back.weightArrE), (std::vector<float>{1, 3}));
    // The stored text is compared because operator== holds for any two fused relators and would
    // prove nothing.
    EXPECT_EQ(text(back, kind), text(r, kind));
  }
  // 1.02 carries eight clustering fields, dropped; it is written back as 1.03.
  const std::string arrays = "relator arr = " + text(r.relatorArrE) + "\nweight arr = " +
                             text(r.weightArrE) + "\n";
  const vfr_FusedRelator old = readText<vfr_FusedRelator>(
      "vfr_FusedRelator 1.02\n" + arrays +
      "scl map = NULL\nsim thr = 0.5\nmax sim thr = 0.9\nfuse thr = 0.1\n"
      "create clusters pairs cap = 3\nassign clusters pairs cap = 4\n"
      "compare clusters pairs cap = 5\ncompare clusters norm = vfr_SIM_NORM_AVG\n"
      "compare to cluster norm = vfr_SIM_NORM_MAX\n");
  // The old form has a NULL map, as r does, so once the extra fields are dropped both write the
  // same text.
  EXPECT_EQ(text(old), text(r));
  // The 22 characters are the class name, a space, the version and the line end.
  EXPECT_EQ(text(old).substr(0, 22), "vfr_FusedRelator 1.03\n");
  // This form ends after the weights, so looking for a map would run off the text.
  const vfr_FusedRelator oldest =
      readText<vfr_FusedRelator>("vfr_FusedRelator 1.00\n" + arrays);
  EXPECT_EQ(oldest.weightArrE.size(), 2);
  // Fewer relators than weights are refused.
  vfr_FusedRelator short1 = r;
  // Writing does not compare the counts, so the mismatch of three weights and two relators shows
  // up only on reading.
  short1.weightArrE.add(1.0f);
  EXPECT_NE(errorText([&] { readText<vfr_FusedRelator>(text(short1)); }).find("2 relators for 3"),
            std::string::npos);
}

}  // namespace
