/*
 * Checks how vqc_Converter turns an image and its landmark graph into a quantised template, or
 * into a pre-template from which the template or the original input can be made later. The helpers
 * build one small converter with a fixed feature vector and fixed thresholds, so the expected
 * codes can be worked out by hand. run() passes a data carrier through in() and returns out(), and
 * the tests look at which entries the result holds. Errors raised through run() are compared as
 * whole nested messages, which also pins their wording. The remaining tests cover the text
 * commands and the stored forms, including a stream of version 1.00.
 */
#include "Kernel/common/src/QuantizedCue/Converter.h"

#include <string>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/PreCue/SclPreCueCreator.h"
#include "Kernel/common/src/QuantizedCue/Cue.h"
#include "Kernel/common/src/QuantizedCue/Quantizer.h"
#include "Kernel/common/src/QuantizedCue/RefDepthGraph.h"
#include "Kernel/common/src/QuantizedCue/Relator.h"
#include "Kernel/common/src/QuantizedCue/testing/FixedVecCreator.h"
#include "Kernel/common/src/QuantizedCue/testing/Models.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;

// Start of the message for an error thrown in inProcess() and passed on by in(): the outer
// signature and module name come first, then "->" and the inner signature. The tests append only
// the final sentence.
const char kInProcess[] =
    "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& "
    "commonDCRA ) const: In module 'vqc_Converter':\n-> ert_Error void "
    "vqc_Converter::inProcess() const:\n";

// The vector is -3.5, -2.5 .. 3.5 with confidence 0.625, so the expected codes do not depend on
// the image.
vqc_Converter converter() {
  e19_init();
  e29_init();
  vqc_Converter c;
  ets_FloatVec v;
  for (int32 i = 0; i < 8; ++i) v.add(float(i) - 3.5f);
  c.featureVectorCreatorRefE = e19_FixedVecCreator(v, 0.625f);
  vqc_Quantizer q;
  // An exponent of 2 gives 2-bit codes, so there are four code values and three thresholds for
  // each component.
  q.qtmExpE = 2;
  for (int32 j = 0; j < 8; ++j) {
    // Code j is taken from component j, and the thresholds lie component by component, three in a
    // row. Component 2 is -1.5: only the threshold -2 is below it, so its code is 1.
    q.idxArrE.add(j);
    for (float t : {-2.0f, 0.0f, 2.0f}) q.thrArrE.add(t);
  }
  c.qtzRefE = q;
  c.cueFormatIdE = 33;
  return c;
}

eim_ByteImage image() {
  eim_ByteImage img;
  img.size(200, 200);
  // The row number is added so that neighbouring rows differ, and the mask wraps the value into a
  // byte: pixel 40 in row 0 gives 280, stored as 24.
  for (int32 i = 0; i < 200 * 200; ++i) img.arrPtrE[i] = uint8((i * 7 + i / 200) & 255);
  return img;
}

// Nodes 0 and 1 as eyes 60 pixels apart, and a mouth.
egp_SpatialGraph landmarks() {
  egp_SpatialGraph g;
  const float xy[3][2] = {{70, 90}, {130, 90}, {100, 140}};
  for (int32 i = 0; i < 3; ++i) {
    egp_SpatialNode& node = static_cast<egp_SpatialNode&>(g.addNode());
    node.idE = i;
    node.positionE = ets_Float3DVec(xy[i][0], xy[i][1], 0);
  }
  return g;
}

epi_CommonDCR face() {
  epi_CommonDCR d;
  d.set(epi_MAIN_BYTE_IMAGE, image());
  d.set(epi_MAIN_SPATIAL_GRAPH, landmarks());
  return d;
}

epi_CommonDCR run(const vqc_Converter& cA, const epi_CommonDCR& dA) {
  // The ready flag is set on a copy, because the caller's carrier is const and serves as plain
  // input.
  epi_CommonDCR ready(dA);
  ready.ready(true);
  cA.in(ready);
  return cA.out();
}

// A crop creator for the three landmarks: eyes 60 units apart, 120 x 120.
vpt_SclPreCueCreator crops() {
  vpt_SclPreCueCreator creator;
  // The reference graph equals the landmarks of face(), and the reference distance equals their
  // eye distance, 130 - 70 = 60, so input and reference coincide.
  creator.refGraphE = landmarks();
  creator.refDistanceE = 60;
  creator.refWidthE = 120;
  creator.refHeightE = 120;
  creator.sclThrE = 1.2f;
  return creator;
}

TEST(ConverterTest, MakesTemplates) {
  vqc_Converter c = converter();
  // Asks for the epi_CONFIDENCE entry, which must carry the 0.625 of the feature vector creator.
  c.setConfidenceE = true;
  epi_CommonDCR out = run(c, face());
  ASSERT_TRUE(out.contains(epi_MAIN_VISUAL_CUE));
  const auto& cue = dynamic_cast<const vqc_Cue&>(out.object(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(cue.formatIdE, 33);
  // The stamp depends on the pixels, so it is compared with one computed directly from an
  // identical image and the same second argument.
  EXPECT_EQ(cue.imageStampE, vfr_imageStamp(image(), 32000));
  // No norm relator is set yet, so the inverse norm stays at 1.
  EXPECT_EQ(cue.invNormE, 1.0f);
  // -3.5 .. 3.5 against (-2, 0, 2): codes 0 0 1 1 2 2 3 3, 2 bits each.
  EXPECT_EQ(cue.words()[0], 0xFA50u);
  // The pre cue mode is still at its default, in which no pre-template is put out.
  EXPECT_FALSE(out.contains(epi_PRE_CUE));
  EXPECT_EQ(dynamic_cast<const ebs_FloatObj&>(out.object(epi_CONFIDENCE)).valueE, 0.625f);

  // With a relator (one word of 16 two-bit codes): unit self-similarity;
  // with an lm module: run first.
  const vqc_Relator rel =
      vqc_testing::relator<vqc_Relator>(vqc_testing::model(vqc_testing::rampWeights(16), 2));
  c.normRelatorRefE = rel;
  c.lmRefE = e29_FakeModule(5, 0.5f);
  out = run(c, face());
  const auto& normed = dynamic_cast<const vqc_Cue&>(out.object(epi_MAIN_VISUAL_CUE));
  // Comparing a template with itself applies the inverse norm twice, hence the square: a raw
  // similarity of 4 needs 0.5, as 4 * 0.5 * 0.5 = 1. The tolerance covers single precision
  // rounding.
  EXPECT_NEAR(normed.invNormE * normed.invNormE * rel.rawSim(normed, normed), 1.0f, 1e-5);
  EXPECT_EQ(kernel_testing::values(dynamic_cast<const ebs_IntArr&>(out.object(epi_USER2))),
            std::vector<int32>{5});

  // The reference is filled, but with an object of the wrong class; an empty one would be
  // accepted, as in the first run.
  c.normRelatorRefE = vqc_Quantizer();
  EXPECT_EQ(errorText([&] { run(c, face()); }),
            std::string(kInProcess) + "normRelatorRefE must be NULL or vqc_Relator");
  // Starts again from a fresh converter, so that the wrong relator set above plays no part in the
  // next errors.
  c = converter();
  c.qtzRefE.free();
  EXPECT_EQ(errorText([&] { run(c, face()); }),
            std::string(kInProcess) + "wrong or missing vector quantizer");
  // The quantizer is still missing from the step before, yet the message names the feature vector
  // creator: that one is checked first.
  c.featureVectorCreatorRefE = vqc_Quantizer();
  EXPECT_EQ(errorText([&] { run(c, face()); }),
            std::string(kInProcess) + "wrong or missing feature vector creator");
  epi_CommonDCR graphOnly;
  // Landmarks alone are not enough, as there is neither an image nor a pre-template to work from.
  graphOnly.set(epi_MAIN_SPATIAL_GRAPH, landmarks());
  EXPECT_EQ(errorText([&] { run(converter(), graphOnly); }),
            std::string(kInProcess) +
                "data carrier contains no useful information for this module");
}

TEST(ConverterTest, PreTemplates) {
  vqc_Converter c = converter();
  c.preCueCreatorE = crops();
  // In this mode the module stops at the pre-template, so the result holds epi_PRE_CUE and no
  // visual cue.
  c.execute("set pretemplate mode", "out");
  epi_CommonDCR stored = run(c, face());
  ASSERT_TRUE(stored.contains(epi_PRE_CUE));
  EXPECT_FALSE(stored.contains(epi_MAIN_VISUAL_CUE));
  // The pre-template is labelled with the converter's cue format id.
  EXPECT_EQ(stored.preCue(epi_PRE_CUE).id(), 33);

  // Only the pre-template left: "in", and also "off", make the template.
  // (Carriers share their entries with the module: a fresh one each run.)
  const auto stripped = [&] {
    epi_CommonDCR d;
    d.set(epi_PRE_CUE, stored.object(epi_PRE_CUE));
    return d;
  };
  // The upper-case "OFF" also shows that letter case does not matter to the command.
  for (const char* mode : {"in", "OFF"}) {
    c.execute("set pretemplate mode", mode);
    const epi_CommonDCR out = run(c, stripped());
    EXPECT_TRUE(out.contains(epi_MAIN_VISUAL_CUE)) << mode;
    EXPECT_FALSE(out.contains(epi_PRE_CUE)) << mode;
  }
  // Restore: image and graph back, neither template nor pre-template.
  c.execute("set pretemplate mode", "RESTORE it");
  // The command accepted "RESTORE it", so text after the mode word is allowed. The pre-template
  // must hold enough to give back the image and all three landmarks.
  const epi_CommonDCR restored = run(c, stripped());
  EXPECT_TRUE(restored.contains(epi_MAIN_BYTE_IMAGE));
  EXPECT_EQ(restored.spatialGraph(epi_MAIN_SPATIAL_GRAPH).numberOfNodes(), 3);
  EXPECT_FALSE(restored.contains(epi_PRE_CUE));
  EXPECT_FALSE(restored.contains(epi_MAIN_VISUAL_CUE));
  // A complete face is no substitute in restore mode: without a pre-template in the carrier the
  // run is refused.
  EXPECT_EQ(errorText([&] { run(c, face()); }),
            std::string(kInProcess) + "pretemplate expected");

  c = converter();
  c.execute("set pretemplate mode", "out");
  // Has to follow the command, because "out" itself makes a creator when there is none. Freed
  // first, the reference would be filled again and no error would occur.
  c.preCueCreatorE.free();
  EXPECT_EQ(errorText([&] { run(c, face()); }),
            std::string(kInProcess) + "pre cue creator missing");
}

TEST(ConverterTest, Commands) {
  vqc_Converter c = converter();
  EXPECT_TRUE(c.executes("get template id"));
  EXPECT_TRUE(c.executes("set pretemplate mode"));
  EXPECT_FALSE(c.executes("reset"));
  // The command returns a pointer to the live field and not to a copy, so the change to 12 made
  // afterwards shows through it. The pointer is good only as long as the converter exists.
  const auto* id = static_cast<const int32*>(c.execute("get template id", nullptr));
  c.cueFormatIdE = 12;
  EXPECT_EQ(*id, 12);

  // "Out" makes the default creator once.
  c.execute("set pretemplate mode", "Out");
  EXPECT_EQ(c.preCueModeE, 1);
  // Pins the values of the default creator, whose reference graph has as many nodes as
  // vqc_refDepthGraph().
  auto& made = dynamic_cast<vpt_SclPreCueCreator&>(*c.preCueCreatorE.get());
  EXPECT_EQ(made.refDistanceE, 60.0f);
  EXPECT_EQ(made.refCenterE.yE, -24.0f);
  EXPECT_EQ(made.refCenterE.zE, 12.0f);
  EXPECT_EQ(made.refWidthE, 200.0f);
  EXPECT_EQ(made.refHeightE, 240.0f);
  EXPECT_EQ(made.sclThrE, 1.2f);
  EXPECT_EQ(dynamic_cast<const egp_SpatialGraph&>(*made.refGraphE.get()).numberOfNodes(),
            vqc_refDepthGraph().numberOfNodes());
  // Marks the existing creator with an unusual width. If the second "out" replaced it, the width
  // would be back at 200.
  made.refWidthE = 1;
  c.execute("set pretemplate mode", "out");
  EXPECT_EQ(dynamic_cast<vpt_SclPreCueCreator&>(*c.preCueCreatorE.get()).refWidthE, 1.0f);

  const std::string invalid =
      "ert_Error const void* vqc_Converter::execute( const ebs_String& commandA, "
      "const void* argPtrA ):\ncommand = set pretemplate mode\nInvalid argument ";
  // "inside" begins with "in" but is still refused, so the mode must match as a whole word. A null
  // argument is reported as (NULL).
  EXPECT_EQ(errorText([&] { c.execute("set pretemplate mode", "inside"); }),
            invalid + "(inside), \"in\"|\"out\"|\"off\" expected.");
  EXPECT_EQ(errorText([&] { c.execute("set pretemplate mode", nullptr); }),
            invalid + "(NULL), \"in\"|\"out\"|\"off\" expected.");
  // Both refused commands leave the mode as the last valid one set it.
  EXPECT_EQ(c.preCueModeE, 1);
}

TEST(ConverterTest, StoredForms) {
  vqc_Converter c = converter();
  c.setConfidenceE = true;
  // Fields added after version 1.00 get values other than their defaults, so a field lost in
  // either stored form would be noticed.
  c.preCueModeE = 2;
  c.preCueCreatorE = crops();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vqc_Converter back = kernel_testing::roundTrip(c, kind);
    EXPECT_EQ(back.cueFormatIdE, 33);
    EXPECT_TRUE(back.setConfidenceE);
    EXPECT_EQ(back.preCueModeE, 2);
    EXPECT_FALSE(back.preCueCreatorE.empty());
    EXPECT_TRUE(back.featureVectorCreatorRefE.get()->is(e19_FIXED_VEC_CREATOR_ID));
  }
  // Version 1.00 ends after the norm relator.
  std::string text = kernel_testing::text(c);
  // Turns the current text into an old one: the version number is replaced, then everything from
  // the first newer field on is cut off.
  text.replace(text.find("\n1.02\n") + 1, 4, "1.00");
  text.erase(text.find("set confidence"));
  const vqc_Converter old = kernel_testing::readText<vqc_Converter>(text);
  EXPECT_FALSE(old.setConfidenceE);
  EXPECT_EQ(old.preCueModeE, 0);
  EXPECT_EQ(old.cueFormatIdE, 33);
  // Read into a converter that had the newer fields set, they still take
  // their defaults.
  {
    // Copies c, whose newer fields are all set, so values left over from before the read would
    // show up here.
    vqc_Converter into = c;
    kernel_testing::ByteInStream in(text, esm_IO_ASCII);
    into.read(in);
    EXPECT_FALSE(into.setConfidenceE);
    EXPECT_EQ(into.preCueModeE, 0);
    EXPECT_TRUE(into.preCueCreatorE.empty());
  }
  // A mode the module does not know is refused.
  text = kernel_testing::text(c);
  text.replace(text.find("pre cue mode =               2"), 31, "pre cue mode =               9");
  // Looks only for the part of the message that names the bad mode, not for the text around it.
  EXPECT_NE(errorText([&] { kernel_testing::readText<vqc_Converter>(text); })
                .find("pre cue mode 9 is none of"),
            std::string::npos);
}

}  // namespace
