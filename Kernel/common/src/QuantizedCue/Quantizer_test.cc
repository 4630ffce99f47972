/*
 * Tests the quantiser alone and then inside a cue creator. The first group works with evenly
 * spaced thresholds, so that the expected codes can be counted by hand and compared with the
 * packed words, and checks that unusable settings are refused with the cue untouched. The second
 * group feeds a fixed feature vector through the creator into plain and advanced templates, with
 * and without a relator, and looks at the stored fields, the normalisation and the error texts.
 * The helpers build a fresh object on each call, so a test can spoil its own copy.
 */
#include "Kernel/common/src/QuantizedCue/Quantizer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/QuantizedCue/AdvancedCue.h"
#include "Kernel/common/src/QuantizedCue/AdvancedRelator.h"
#include "Kernel/common/src/QuantizedCue/CueCreator.h"
#include "Kernel/common/src/QuantizedCue/Relator.h"
#include "Kernel/common/src/QuantizedCue/ScaleVecMap.h"
#include "Kernel/common/src/QuantizedCue/testing/FixedVecCreator.h"
#include "Kernel/common/src/QuantizedCue/testing/Models.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// The expected texts are compared character by character, so a change to a message's wording has
// to be made here too.
const char kMap[] =
    "ert_Error void vqc_Quantizer::map( const ets_FloatVec& fVecA, vqc_Cue& "
    "cueA ) const:\n";
const char kProcess[] =
    "ert_Error float vqc_CueCreator::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, float scoreA, evc_Cue& cueA ) const:\n";

// Every code: 2^b - 1 thresholds -3, -2, ... (the same block per code).
vqc_Quantizer quantizer(int32 bitsA, int32 codesA) {
  vqc_Quantizer q;
  q.qtmExpE = bitsA;
  for (int32 j = 0; j < codesA; ++j) {
    // Code j reads component j, so the vector needs at least codesA values. With 2 bits each block
    // is -3, -2, -1.
    q.idxArrE.add(j);
    for (int32 t = 0; t < (1 << bitsA) - 1; ++t) q.thrArrE.add(float(t) - 3.0f);
  }
  return q;
}

ets_FloatVec vec(int32 nA, float startA) {
  ets_FloatVec v;
  // Steps of 0.5 that start again after 17 values: from 0 they run 0, 0.5 .. 8 and then 0 again.
  for (int32 i = 0; i < nA; ++i) v.add(startA + float(i % 17) * 0.5f);
  return v;
}

TEST(QuantizerTest, CodesCountThresholdsNotAbove) {
  const float thr[] = {-1, 0, 1};
  // A value equal to a threshold counts it as passed, so 0 gives 2. NaN compares false with each
  // threshold, so the search never steps down and ends at the top code 3.
  const struct {
    float x;
    int32 code;
  } cases[] = {{-2, 0}, {-1, 1}, {-0.5f, 1}, {0, 2}, {0.5f, 2}, {1, 3}, {2, 3},
               {std::numeric_limits<float>::quiet_NaN(), 3}};
  for (const auto& c : cases) EXPECT_EQ(vqc_Quantizer::qtm(c.x, thr, 2), c.code) << c.x;
}

TEST(QuantizerTest, PacksCodesIntoWords) {
  vqc_init();
  // 20 codes of 4 bits at 8 per word take 3 words, the last one half filled.
  vqc_Quantizer q = quantizer(4, 20);
  // Thresholds -3 .. 11: the value k - 3.5 passes k of them.
  ets_FloatVec v;
  for (int32 j = 0; j < 20; ++j) v.add(float(j % 15) - 3.5f);
  vqc_Cue cue;
  cue.formatIdE = 7;
  cue.invNormE = 0.5f;
  q.map(v, cue);
  EXPECT_EQ(cue.size(), 20);
  EXPECT_EQ(cue.packSizeE, 8);
  ASSERT_EQ(cue.dataE.size(), 3);
  // Code 0 sits in the lowest four bits, so the hex digits read from right to left are codes 0 to
  // 7.
  EXPECT_EQ(cue.words()[0], 0x76543210u);
  // Components 16 to 19 hold j % 15 = 1 to 4, and the unused upper half stays zero.
  EXPECT_EQ(cue.words()[2], 0x00004321u);  // codes 16-19
  EXPECT_EQ(cue.formatIdE, 7);            // kept
  EXPECT_EQ(cue.invNormE, 0.5f);

  // Through a vector map; an empty mapped vector gives zero codes.
  q.vecMapE = vqc_ScaleVecMap(2.0f);
  // 2 (j - 3.5) for j = 0 .. 7 passes 0, 0, 1, 3, 5, 7, 9, 11 thresholds.
  EXPECT_EQ(q(v).words()[0], 0xB9753100u);
  EXPECT_EQ(q(ets_FloatVec()).words()[1], 0u);

  // Comparing the codes of the copy and the original exercises the four stored fields together,
  // the vector map included.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vqc_Quantizer back = kernel_testing::roundTrip(q, kind);
    EXPECT_EQ(back(v).dataE.size(), 3);
    EXPECT_EQ(kernel_testing::values(back(v).dataE), kernel_testing::values(q(v).dataE));
  }
}

TEST(QuantizerTest, RefusesWhatWouldReadOutside) {
  vqc_init();
  vqc_Quantizer q = quantizer(2, 4);
  // Four 2-bit codes need 4 * 3 = 12 thresholds; one fewer is refused.
  q.thrArrE.size(q.thrArrE.size() - 1, true);
  vqc_Cue cue;
  EXPECT_EQ(errorText([&] { q.map(vec(4, 0), cue); }),
            std::string(kMap) + "thrArrE has incorrect size");
  q = quantizer(2, 4);
  // One past the last component, as the vector has indices 0 to 3.
  q.idxArrE[3] = 4;
  EXPECT_EQ(errorText([&] { q.map(vec(4, 0), cue); }),
            std::string(kMap) + "idxArrE[3] = 4 is outside the 4 mapped values");
  // The nearest values on either side of the accepted range.
  for (int32 bits : {0, 32}) {
    q.qtmExpE = bits;
    EXPECT_NE(errorText([&] { q.map(vec(4, 0), cue); }).find("is not in 1 .. 31"),
              std::string::npos);
  }
  // (2^31 - 1) N thresholds counted in 64 bits: refused, not wrapped.
  q = quantizer(1, 4);
  // 4 (2^31 - 1) is 8589934588. In 32 bits it would wrap to -4, which is not more than the 4
  // thresholds present and would pass the size check.
  q.qtmExpE = 31;
  EXPECT_EQ(errorText([&] { q.map(vec(4, 0), cue); }),
            std::string(kMap) + "thrArrE has incorrect size");
  // The cue went through each refusal above and was never resized.
  EXPECT_EQ(cue.size(), 0);
}

// A creator of 16 four-bit codes from a fixed vector.
vqc_CueCreator creator(const ebs_ClassId& pidA) {
  e19_init();
  vqc_CueCreator c;
  // The values -3, -2.5 .. 4.5 against thresholds from -3 upwards give the codes 1, 1, 2, 2 .. 8,
  // 8.
  c.fvcE = e19_FixedVecCreator(vec(16, -3), 0.75f);
  c.qtzE = quantizer(4, 16);
  c.cueFormatIdE = 21;
  c.cuePidE = pidA;
  return c;
}

eim_ByteImage image() {
  eim_ByteImage img;
  // 40 * 30 = 1200 pixels, the count the loop fills; the size has to be set before the pixels are
  // written.
  img.size(40, 30);
  for (int32 i = 0; i < 1200; ++i) img.arrPtrE[i] = uint8((i * 37) & 255);
  return img;
}

TEST(CueCreatorTest, PlainTemplates) {
  vqc_CueCreator c = creator(ebs_classOf<vqc_CUE_ID>());
  const eim_ByteImage img = image();
  const egp_SpatialGraph graph;
  vqc_Cue cue;
  // The score passed in comes back unchanged.
  EXPECT_EQ(c.process(img, graph, 0.3f, cue), 0.3f);
  EXPECT_EQ(cue.formatIdE, 21);
  EXPECT_EQ(cue.imageStampE, vfr_imageStamp(img, 32000));
  // No relator is set yet, so the inverse norm is 1.
  EXPECT_EQ(cue.invNormE, 1.0f);
  EXPECT_EQ(cue.size(), 16);

  // Through the relator, the template's self-similarity is 1.
  const vqc_Relator rel =
      vqc_testing::relator<vqc_Relator>(vqc_testing::model(vqc_testing::rampWeights(16), 4));
  c.relE = rel;
  c.process(img, graph, 0.3f, cue);
  // The inverse norm enters once for each side of the comparison, hence its square.
  EXPECT_NEAR(cue.invNormE * cue.invNormE * rel.rawSim(cue, cue), 1.0f, 1e-5);
  // The kernel's creator call makes one of the cue pid's class.
  const ebs_ObjectRef made = c(img, graph, 0.1f);
  EXPECT_EQ(made.get()->pid().idE, vqc_CUE_ID);

  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vqc_CueCreator back = kernel_testing::roundTrip(c, kind);
    EXPECT_EQ(back.cuePid().idE, vqc_CUE_ID);
    EXPECT_EQ(back.cueFormatId(), 21);
  }
  // Version 1.00 has no cue pid: the default stays.
  std::string old = kernel_testing::text(creator(ebs_classOf<vqc_ADVANCED_CUE_ID>()));
  // Turns a current text into a 1.00 one. The erase runs to the end of the text, so it relies on
  // the cue pid being the last field. Starting from the advanced class shows that the plain result
  // is the default and not a value left in the text.
  old.replace(old.find("1.01"), 4, "1.00");
  old.erase(old.find("cue pid"));
  EXPECT_EQ(kernel_testing::readText<vqc_CueCreator>(old).cuePid().idE, vqc_CUE_ID);
}

TEST(CueCreatorTest, AdvancedTemplates) {
  vqc_CueCreator c = creator(ebs_classOf<vqc_ADVANCED_CUE_ID>());
  const eim_ByteImage img = image();
  vqc_AdvancedCue cue;
  c.process(img, egp_SpatialGraph(), 0.5f, cue);
  EXPECT_EQ(cue.words()[3], 21u);
  EXPECT_EQ(cue.words()[6], 0x08000000u);  // 0.5 in 28 fraction bits
  // 0x3F800000 is the bit pattern of the float 1.0.
  EXPECT_EQ(cue.words()[8], 0x3F800000u);  // inv norm 1 without a relator
  cue.checkConsistency();

  const vqc_AdvancedRelator rel = vqc_testing::relator<vqc_AdvancedRelator>(
      vqc_testing::model(vqc_testing::rampWeights(16), 4));
  c.relE = rel;
  c.process(img, egp_SpatialGraph(), 0.5f, cue);
  float invNorm = 0;
  // Copies the bits of word 8; a plain conversion would turn the integer value into a float
  // instead.
  std::memcpy(&invNorm, &cue.words()[8], 4);
  EXPECT_NEAR(invNorm * invNorm * rel.rawSim(cue, cue), 1.0f, 1e-5);
  cue.checkConsistency();
}

TEST(CueCreatorTest, Refusals) {
  vqc_CueCreator c = creator(ebs_classOf<vqc_CUE_ID>());
  const eim_ByteImage img = image();
  vqc_AdvancedCue advanced;
  vqc_Cue plain;
  // A marker value that shows later whether a refused call wrote to the cue.
  plain.formatIdE = 99;
  // Takes the cue by its base class, so that both template classes can be passed.
  const auto processText = [&](const vqc_CueCreator& cA, evc_Cue& cueA) {
    return errorText([&] { cA.process(img, egp_SpatialGraph(), 0, cueA); });
  };
  EXPECT_EQ(processText(c, advanced),
            std::string(kProcess) + "cueA (vqc_AdvancedCue) must be vqc_Cue");
  vqc_CueCreator wrong = c;
  // An advanced relator does not fit a creator of plain templates, although model and code size
  // match.
  wrong.relE = vqc_testing::relator<vqc_AdvancedRelator>(
      vqc_testing::model(vqc_testing::rampWeights(16), 4));
  EXPECT_EQ(processText(wrong, plain),
            std::string(kProcess) + "relE must be NULL or vqc_Relator");
  EXPECT_EQ(plain.formatIdE, 99);  // unchanged
  wrong = c;
  wrong.qtzE = vqc_ScaleVecMap();
  EXPECT_EQ(processText(wrong, plain), std::string(kProcess) + "missing or incorrect qtzE");
  // The quantiser is still the wrong class here, so the message also shows that fvcE is checked
  // before qtzE.
  wrong.fvcE.free();
  EXPECT_EQ(processText(wrong, plain), std::string(kProcess) + "missing or incorrect fvcE");
  // A 3-bit quantiser cannot make an advanced template.
  wrong = creator(ebs_classOf<vqc_ADVANCED_CUE_ID>());
  wrong.qtzE = quantizer(3, 16);
  // Looks only for the part about the bit count, as the full message has more text around it.
  EXPECT_NE(processText(wrong, advanced).find("cueL.bits() == 3, 4 expected"),
            std::string::npos);
}

}  // namespace
