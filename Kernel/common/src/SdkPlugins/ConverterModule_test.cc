/*
 * Checks the converter module with scripted creators and fake modules whose results can be
 * predicted. The scripted creator writes its inputs into a float template, so one vector
 * comparison shows which image, graph and score reached it. Station holds the creators, the module
 * and helpers that build a carrier, run the module and read back the template or confidence. The
 * tests cover the modes and their errors, the order in which score sources win, and the commands
 * with the stored form.
 */
#include "Kernel/common/src/SdkPlugins/ConverterModule.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/SdkPlugins/FeatureVectorCreator.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/ClassRegistry.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/testing/FakeCues.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Types.h"
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::text;

// A creator whose float template shows what it was given: image width,
// first pixel, graph nodes and the score; format id 77.
class ScriptedCueCreator : public vcv_CueCreator {
 public:
  const ebs_ClassId& cuePid() const override { return ebs_classOf<evc_FLOAT_CUE_ID>(); }
  // Preferring the plain byte image keeps the converter from passing a colour image, which the
  // cast in process would refuse.
  const ebs_ClassId& preferredImagePid() const override {
    return ebs_classOf<eim_BYTE_IMAGE_ID>();
  }
  int32 cueFormatId() const override { return 77; }
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA, float scoreA,
                evc_Cue& cueA) const override {
    const auto& image = dynamic_cast<const eim_ByteImage&>(imageA);
    auto& cue = dynamic_cast<evc_FloatCue&>(cueA);
    // Emptied first, so the template has exactly the four values added below.
    cue.vecE.size(0, false);
    // For a carrier from fresh() and the preset score this gives 6, 9, 3, 0.7.
    for (float v : {float(image.width()), float(image.arrPtrE[0]),
                    float(graphA.numberOfNodes()), scoreA}) {
      cue.vecE.add(v);
    }
    return scoreA;
  }
};

// A pre-cue creator that keeps the image and graph in the fake pre-cue.
class KeepingPreCueCreator : public e28_FakePreCueCreator {
 public:
  void createPreCue(const eim_Image& imageA, const egp_SpatialGraph& graphA, int32 idA,
                    evc_PreCue& preCueA) const override {
    // The base class is given the id as well, which the test later reads back as idE.
    e28_FakePreCueCreator::createPreCue(imageA, graphA, idA, preCueA);
    auto& out = dynamic_cast<e28_FakePreCue&>(preCueA);
    // Modes 2 and 3 must get the same image and graph back from the pre-template, so both are
    // stored here and flagged as present.
    out.byteImageE = dynamic_cast<const eim_ByteImage&>(imageA);
    out.graphE = graphA;
    out.hasByteE = out.hasGraphE = true;
  }
};

// Shared set-up for the tests. The creators are declared before the module, so the module that
// refers to them is destroyed first.
struct Station {
  ScriptedCueCreator creator;
  KeepingPreCueCreator preCreator;
  vcv_ConverterModule module;
  epi_CommonDCR carrier;

  Station() {
    // The class registries are set up before a test stores or reads objects of these classes.
    vcv_init();
    e28_init();
    e29_init();
    module.cueCreatorE.ptr(ebs_ObjectPtr(creator));
    carrier = fresh();
  }
  // Carriers share their entries when copied: every run gets a new one,
  // with a 6 x 4 image (first pixel 9) and a graph of 3 nodes.
  static epi_CommonDCR fresh() {
    epi_CommonDCR c;
    eim_ByteImage image;
    image.size(6, 4);
    image.arrPtrE[0] = 9;
    c.set(epi_MAIN_BYTE_IMAGE, image);
    egp_SpatialGraph graph;
    graph.numberOfNodes(3);
    c.set(epi_MAIN_SPATIAL_GRAPH, graph);
    c.ready(true);
    return c;
  }
  // A new carrier holding only a copy of preCueA.
  static epi_CommonDCR only(const ebs_Object& preCueA) {
    epi_CommonDCR c;
    c.set(epi_PRE_CUE, preCueA);
    return c;
  }
  // The carrier after a run of the module.
  epi_CommonDCR run(const epi_CommonDCR& inA) {
    // The ready flag is set here on a copy, so callers can pass carriers such as those from only()
    // without setting it.
    epi_CommonDCR in = inA;
    in.ready(true);
    module.in(in);
    return module.out();
  }
  static std::vector<float> templ(const epi_CommonDCR& carrierA) {
    return kernel_testing::values(
        dynamic_cast<const evc_FloatCue&>(carrierA.object(epi_MAIN_VISUAL_CUE)).vecE);
  }
  static float confidence(const epi_CommonDCR& carrierA) {
    return dynamic_cast<const ebs_FloatObj&>(carrierA.object(epi_CONFIDENCE)).valueE;
  }
};

TEST(ConverterModuleTest, ModesAndPaths) {
  Station s;
  // Mode 0: template and the preset score.
  const epi_CommonDCR direct = s.run(Station::fresh());
  const std::vector<float> directTemplate = Station::templ(direct);
  // Width 6, first pixel 9, 3 nodes, and the preset score because there is neither a scorer nor a
  // tag.
  EXPECT_EQ(directTemplate, (std::vector<float>{6, 9, 3, 0.7f}));
  EXPECT_EQ(Station::confidence(direct), 0.7f);
  EXPECT_FALSE(direct.contains(epi_PRE_CUE));

  // Mode 1 stores a pre-template only; mode 2 makes mode 0's template.
  s.module.preCueCreatorE.ptr(ebs_ObjectPtr(s.preCreator));
  // Upper case on purpose: mode names are lower-cased before they are compared.
  s.module.execute("set pretemplate mode", "OUT");
  EXPECT_EQ(s.module.processModeE, 1);
  epi_CommonDCR withOld = Station::fresh();
  // An old template is planted so that the check below proves mode 1 removes it.
  withOld.set(epi_MAIN_VISUAL_CUE, evc_FloatCue());
  const epi_CommonDCR pre = s.run(withOld);
  EXPECT_TRUE(pre.contains(epi_PRE_CUE));
  EXPECT_FALSE(pre.contains(epi_MAIN_VISUAL_CUE));
  // 77 is the cue creator's format id, which the converter passes on as the pre-template's id.
  EXPECT_EQ(dynamic_cast<const e28_FakePreCue&>(pre.object(epi_PRE_CUE)).idE, 77);
  e28_FakePreCue preCue;
  // Taken out of the carrier so that the same pre-template can be fed to several runs.
  preCue = pre.object(epi_PRE_CUE);
  s.module.execute("set pretemplate mode", "in");
  const epi_CommonDCR fromPre = s.run(Station::only(preCue));
  // The ids match and there is no landmark module, so the score is again the preset 0.7 and the
  // two templates agree.
  EXPECT_EQ(Station::templ(fromPre), directTemplate);
  EXPECT_FALSE(fromPre.contains(epi_PRE_CUE));
  // Mode 0 with only a pre-template goes through it too.
  s.module.execute("set pretemplate mode", "off");
  EXPECT_EQ(Station::templ(s.run(Station::only(preCue))), directTemplate);
  // Restore gives back image and graph.
  s.module.execute("set pretemplate mode", "Restore");
  const epi_CommonDCR restored = s.run(Station::only(preCue));
  EXPECT_EQ(restored.image(epi_MAIN_BYTE_IMAGE).width(), 6);
  EXPECT_EQ(restored.spatialGraph(epi_MAIN_SPATIAL_GRAPH).numberOfNodes(), 3);
  EXPECT_FALSE(restored.contains(epi_PRE_CUE));
  // Errors from inProcess arrive with the text of epi_Module::in in front, so the expected
  // messages share this prefix.
  const std::string in =
      "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In "
      "module 'vcv_ConverterModule':\n-> ert_Error void vcv_ConverterModule::inProcess() "
      "const:\n";
  // The mode is still "restore" here, and a fresh carrier has an image and a graph but no
  // pre-template.
  EXPECT_EQ(errorText([&] { s.run(Station::fresh()); }), in + "pretemplate expected");
  s.module.processModeE = 0;
  // In mode 0 an empty carrier has neither a pre-template nor an image and graph to convert.
  EXPECT_EQ(errorText([&] { s.run(epi_CommonDCR()); }),
            in + "data carrier contains no useful information for this module");
  // The carrier is complete, so the run gets as far as the creator check that follows the mode
  // branches.
  s.module.cueCreatorE.free();
  EXPECT_EQ(errorText([&] { s.run(Station::fresh()); }), in + "cue creator missing");
  // An object of the wrong class is reported by name, unlike the empty reference above.
  s.module.cueCreatorE = evc_FloatCue();
  EXPECT_EQ(errorText([&] { s.run(Station::fresh()); }),
            in + "incorrect cue creator 'evc_FloatCue'\n");
}

TEST(ConverterModuleTest, ScoreRules) {
  Station s;
  // A score tag with no scorer: the attribute, else the preset score when
  // the attributes lack it, else the landmark module's confidence.
  s.module.scoreTagE = "quality";
  ebs_ObjectSSet attributes;
  attributes.set("quality", ebs_FloatObj(0.4f));
  auto tagged = [&]() {
    epi_CommonDCR c = Station::fresh();
    c.set(epi_ATTRIBUTES, attributes);
    return c;
  };
  EXPECT_EQ(Station::confidence(s.run(tagged())), 0.4f);
  epi_CommonDCR untagged = Station::fresh();
  untagged.set(epi_ATTRIBUTES, ebs_ObjectSSet());
  // Attributes are present but lack "quality", so the preset score counts.
  EXPECT_EQ(Station::confidence(s.run(untagged)), 0.7f);
  e29_FakeModule lm(1, 0.55f);
  s.module.lmRefE = lm;
  // Without an attributes entry the tag is not looked up, and the landmark module's 0.55 stays.
  EXPECT_EQ(Station::confidence(s.run(Station::fresh())), 0.55f);
  // The tagged 0.4 replaces the landmark module's 0.55.
  EXPECT_EQ(Station::confidence(s.run(tagged())), 0.4f);
  // A scorer wins over the tag.
  s.module.scorerRefE = e29_FakeModule(2, 0.9f);
  // The scorer's 0.9 wins although the tag and the landmark module are both still set.
  EXPECT_EQ(Station::confidence(s.run(tagged())), 0.9f);
}

TEST(ConverterModuleTest, CommandsAndStoredForm) {
  Station s;
  vcv_ConverterModule bare;
  // A module that has never had a cue creator reports the initial id.
  EXPECT_EQ(*static_cast<const int32*>(bare.execute("get template id", nullptr)), -1);
  EXPECT_EQ(*static_cast<const int32*>(s.module.execute("get template id", nullptr)), 77);
  EXPECT_TRUE(s.module.executes("set pretemplate mode"));
  EXPECT_FALSE(s.module.executes("process"));
  // Only the first 7 characters are read, so this is taken as "restore".
  s.module.execute("set pretemplate mode", "RESTORED");
  EXPECT_EQ(s.module.processModeE, 3);
  const std::string ex =
      "ert_Error const void* vcv_ConverterModule::execute( const ebs_String& commandA, const "
      "void* argPtrA ):\ncommand = ";
  EXPECT_EQ(errorText([&] { s.module.execute("set pretemplate mode", "on"); }),
            ex + "set pretemplate mode\nInvalid argument (on), \"in\"|\"out\"|\"off\"|\"restore\" "
                 "expected.");
  // The station has no pre-cue creator at this point, so "out" is refused and the mode set earlier
  // must survive both errors.
  EXPECT_EQ(errorText([&] { s.module.execute("set pretemplate mode", "out"); }),
            ex + "out\nThis mode is not supported by this converter module.");
  EXPECT_EQ(s.module.processModeE, 3);
  EXPECT_NE(errorText([&] { s.module.execute("set pretemplate mode", nullptr); }), "no error");
  // The cue creator is still valid; the error shows that the pre-cue creator is checked first.
  s.module.preCueCreatorE = evc_FloatCue();
  EXPECT_EQ(errorText([&] { s.module.execute("get template id", nullptr); }),
            "ert_Error const void* vcv_ConverterModule::execute( const ebs_String& commandA, "
            "const void* argPtrA ):\nincorrect precue creator 'evc_FloatCue'\n");

  vcv_ConverterModule stored;
  stored.presetScoreE = 0.5f;
  stored.scoreTagE = "quality";
  stored.processModeE = 2;
  // Both stream kinds must bring back the values that differ from the defaults.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vcv_ConverterModule back = kernel_testing::roundTrip(stored, kind);
    EXPECT_EQ(back.presetScoreE, 0.5f);
    EXPECT_EQ(back.scoreTagE, ebs_String("quality"));
    EXPECT_EQ(back.processModeE, 2);
  }
  const std::string textForm = text(stored);
  EXPECT_NE(textForm.find("1.01\npreset score =    0.5\nlm ref =          ebs_ObjectRef to NULL \n"
                          "scorer ref =      ebs_ObjectRef to NULL \nscore tag = \"quality\"\n"),
            std::string::npos)
      << textForm;
  // 1.00: no preset score, scorer or tag.
  std::string old = textForm;
  // Builds a 1.00 text from the current one by changing the version and cutting the fields that
  // version lacks.
  old.replace(old.find("1.01"), 4, "1.00");
  old.erase(old.find("preset score ="), old.find("lm ref =") - old.find("preset score ="));
  // One cut removes both the scorer and the tag, since they stand next to each other. The search
  // finds "cue creator" before "pre cue creator" because it is written first.
  old.erase(old.find("scorer ref ="), old.find("cue creator =") - old.find("scorer ref ="));
  const vcv_ConverterModule v100 = kernel_testing::readText<vcv_ConverterModule>(old);
  EXPECT_EQ(v100.presetScoreE, 0.7f);
  EXPECT_TRUE(v100.scoreTagE.empty());
  // The process mode comes after the removed fields, so reading 2 here shows that the reader
  // stayed in step.
  EXPECT_EQ(v100.processModeE, 2);
}

}  // namespace
