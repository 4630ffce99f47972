/*
 * Checks the converter with a scripted creator whose vector has easily computed lengths, so
 * templates can be compared with known numbers. A shared fixture feeds the converter's output
 * carrier back in as the next input, and the tests change one converter step by step, so settings
 * persist from one check to the next. Further tests cover what a failed conversion leaves in the
 * carrier, the template id command, and stored forms including an older version.
 */
#include "Kernel/common/src/FaceRecognition/AdvancedConverter.h"

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/FaceRecognition/Converter.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/CompactVec.h"
#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/VisualCue/ObjectCue.h"
#include "Kernel/common/src/processing_modules/CommonDCR.h"
#include "Kernel/common/src/processing_modules/Types.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::text;

// A creator that gives the vector (3, 4, 12) and the value 0.7.
class ScriptedCreator : public vfr_CreatorFrame<ScriptedCreator, vfr_DIRECT_FEATURE_VECTOR_CREATOR_ID> {
 public:
  // Ignores the image and graph, so a blank picture and an empty graph will do. The vector's
  // length is exactly 13, as 9 + 16 + 144 = 169, and its first two values have length 5.
  float process(const eim_Image&, const egp_SpatialGraph&, ets_FloatVec& vecA) const override {
    vecA.size(3, false);
    vecA[0] = 3;
    vecA[1] = 4;
    vecA[2] = 12;
    return 0.7f;
  }
  esm_OutStream& writeData(esm_OutStream& outA) const { return outA; }
  esm_InStream& readData(esm_InStream& inA) { return inA; }
};

// Holds a converter wired to the scripted creator and a carrier ready for conversion. The creator
// is declared before the converter and is therefore destroyed after it.
struct Conversion {
  ScriptedCreator creator;
  vfr_AdvancedConverter cnv;
  epi_CommonDCR carrier;

  Conversion() {
    vfr_init();
    cnv.featureVectorCreatorE.ptr(ebs_ObjectPtr(creator));
    eim_ByteImage image;
    image.size(4, 4);
    carrier.set(epi_MAIN_BYTE_IMAGE, image);
    carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_SpatialGraph());
    // convert() expects this id in the cue entry.
    carrier.imageID(5);
    carrier.ready(true);
  }
  // The template the converter leaves.
  const ebs_Object& convert() {
    cnv.in(carrier);
    carrier = cnv.out();
    carrier.ready(true);
    const auto& idCue = dynamic_cast<const evc_IdCue&>(carrier.object(epi_MAIN_VISUAL_CUE));
    EXPECT_EQ(idCue.idE, 5);
    return *idCue.cueCollectionRefE.get();
  }
};

TEST(AdvancedConverterTest, Templates) {
  Conversion run;
  // Defaults: a compact cue of the unit vector, format 0, centre 0, factor 4.
  const auto& compact = dynamic_cast<const evc_CompactCue&>(run.convert());
  evc_FloatCue expected;
  expected.vecE.size(3, false);
  expected.vecE[0] = 3.0f / 13;
  expected.vecE[1] = 4.0f / 13;
  expected.vecE[2] = 12.0f / 13;
  expected.fermiCenterE = 0.0f;
  expected.fermiFactorE = 4.0f;
  evc_CompactCue made;
  made.create(expected, 8);
  EXPECT_EQ(text(compact), text(made));
  EXPECT_EQ(compact.formatId(), 0);
  // The creator's 0.7 must not reach the carrier while setConfidenceE is false; either no
  // confidence or a different one will do.
  EXPECT_FALSE(run.carrier.contains(epi_CONFIDENCE) && run.carrier.confidence() == 0.7f);

  // 32 bits, no normalisation, out dim 2: the creator's first two values.
  run.cnv.cueBitsE = 32;
  // Without normalisation the values stay whole numbers, so exact comparison works.
  run.cnv.normalizeVecE = false;
  run.cnv.outDimE = 2;
  run.cnv.cueFormatIdE = 9;
  run.cnv.setConfidenceE = true;
  const auto& plain = dynamic_cast<const evc_FloatCue&>(run.convert());
  EXPECT_EQ(kernel_testing::values(plain.vecE), (std::vector<float>{3, 4}));
  EXPECT_EQ(plain.formatIdE, 9);
  EXPECT_EQ(run.carrier.confidence(), 0.7f);

  // The mapper's Fermi factor loses to the field, unless the field is -1.
  ebs_ObjectSet mapper;
  // Key 3 holds the factor and key 2 the centre. The set has no maps, so the vector itself is
  // unaffected.
  mapper.set(3, ebs_FloatObj(7.5f));
  mapper.set(2, ebs_FloatObj(0.25f));
  run.cnv.cueMapperRefE = mapper;
  run.cnv.fermiFactorE = 2.0f;
  EXPECT_EQ(dynamic_cast<const evc_FloatCue&>(run.convert()).fermiFactorE, 2.0f);
  run.cnv.fermiFactorE = -1.0f;
  const auto& mapped = dynamic_cast<const evc_FloatCue&>(run.convert());
  EXPECT_EQ(mapped.fermiFactorE, 7.5f);
  EXPECT_EQ(mapped.fermiCenterE, 0.25f);

  // The object cue keeps the length before normalisation.
  run.cnv.createObjectCueE = true;
  run.cnv.normalizeVecE = true;
  // Restores the third value, so the length is 13 again rather than 5. Cue bits is still 32 here,
  // hence the plain float vector in slot 0.
  run.cnv.outDimE = -1;
  const auto& object = dynamic_cast<const evc_ObjectCue&>(run.convert());
  const auto& set = dynamic_cast<const ebs_ObjectSet&>(*object.objRefE.get());
  EXPECT_EQ(dynamic_cast<const ebs_FloatObj&>(set.object(1)).valueE, 13.0f);
  EXPECT_NEAR(dynamic_cast<const ets_FloatVec&>(set.object(0)).norm(), 1.0f, 1e-6f);
  run.cnv.cueBitsE = 8;
  const auto& quantised = dynamic_cast<const evc_ObjectCue&>(run.convert());
  // The pointer form of the cast gives null for another class, so a mismatch fails the check
  // instead of throwing.
  EXPECT_NE(dynamic_cast<const ets_CompactVec*>(
                &dynamic_cast<const ebs_ObjectSet&>(*quantised.objRefE.get()).object(0)),
            nullptr);
}

TEST(AdvancedConverterTest, FailuresAndCommands) {
  Conversion run;
  // Errors from inProcess() arrive wrapped by in(), which puts its own signature and the module's
  // name in front.
  const std::string sig = "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& "
                          "commonDCRA ) const: In module 'vfr_AdvancedConverter':\n-> ert_Error "
                          "void vfr_AdvancedConverter::inProcess() const:\n";
  // A wrong mapper is found before the carrier's entry changes.
  evc_IdCue old;
  // An id other than the carrier's 5 shows whether the entry was replaced.
  old.idE = 99;
  run.carrier.set(epi_MAIN_VISUAL_CUE, old);
  run.cnv.cueMapperRefE = ebs_FloatObj(1.0f);
  EXPECT_EQ(errorText([&] { run.cnv.in(run.carrier); }), sig + "Wrong cue mapper");
  EXPECT_EQ(dynamic_cast<const evc_IdCue&>(run.cnv.outDCR().object(epi_MAIN_VISUAL_CUE)).idE, 99);
  // Nor does a map or a quantisation width that fails: the old entry stays
  // whole instead of pairing the new image id with the old template.
  old.cueCollectionRefE = evc_FloatCue();
  run.carrier.set(epi_MAIN_VISUAL_CUE, old);
  ebs_ObjectArr notMaps;
  notMaps.size(1);
  // An integer object stands where a map is expected, so applying the maps fails.
  notMaps.object(0, ebs_IntObj(1));
  ebs_ObjectSet badMaps;
  badMaps.set(vfr_MAPPER_MAPS, notMaps);
  // The two rounds fail at different steps: 8 bits with the bad maps stops in the mapping, and 1
  // bit without a mapper gets past it and stops in the quantisation.
  for (int32 bits : {8, 1}) {
    SCOPED_TRACE(bits);
    run.cnv.cueBitsE = bits;
    if (bits == 8) {
      run.cnv.cueMapperRefE = badMaps;
    } else {
      run.cnv.cueMapperRefE.free();
    }
    // Any error will do here; the point is what the carrier keeps.
    EXPECT_NE(errorText([&] { run.cnv.in(run.carrier); }), "");
    const auto& kept =
        dynamic_cast<const evc_IdCue&>(run.cnv.outDCR().object(epi_MAIN_VISUAL_CUE));
    EXPECT_EQ(kept.idE, 99);
    ASSERT_NE(kept.cueCollectionRefE.get(), nullptr);
    EXPECT_TRUE(kept.cueCollectionRefE.get()->is(evc_FLOAT_CUE_ID));
  }
  run.cnv.cueBitsE = 8;
  run.cnv.cueMapperRefE.free();
  // With a valid width and no mapper the template can be made, so the conversion gets as far as
  // the check of this flag.
  run.cnv.createConfCueE = true;
  run.cnv.setConfidenceE = true;
  EXPECT_EQ(errorText([&] { run.cnv.in(run.carrier); }),
            sig + "createConfCueE no longer suppported");
  EXPECT_TRUE(run.cnv.outDCR().object(epi_MAIN_VISUAL_CUE).is(evc_ID_CUE_ID));
  // createConfCueE is still set, yet the creator is reported, because it is checked first.
  run.cnv.featureVectorCreatorE.free();
  EXPECT_EQ(errorText([&] { run.cnv.in(run.carrier); }),
            sig + "wrong or missing feature vector creator");

  run.cnv.cueFormatIdE = 0x123;
  EXPECT_TRUE(run.cnv.executes("get template id"));
  EXPECT_FALSE(run.cnv.executes("get templates"));
  // Both forms of the command answer from the format id alone, with no conversion needed; the null
  // argument is not used.
  EXPECT_EQ(*static_cast<const int32*>(run.cnv.execute("get template id", nullptr)), 0x123);
  const ebs_ObjectPtr id = run.cnv.execute("get template id", ebs_ObjectList());
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(*id).valueE, 0x123);
}

TEST(AdvancedConverterTest, StoredForms) {
  vfr_init();
  vfr_AdvancedConverter cnv;
  // These three values differ from the defaults, so a field lost in storing would show.
  cnv.outDimE = 16;
  cnv.normalizeVecE = false;
  cnv.createConfCueE = true;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfr_AdvancedConverter back = kernel_testing::roundTrip(cnv, kind);
    EXPECT_EQ(back.outDimE, 16);
    EXPECT_FALSE(back.normalizeVecE);
    // Comparing the texts also covers the fields not checked one by one.
    EXPECT_EQ(text(back, kind), text(cnv, kind));
  }
  const std::string stored = text(cnv);
  // Pins the label's padding and the place of the first field right after the version.
  EXPECT_NE(stored.find("1.03\nlm ref =                 ebs_ObjectRef to NULL \n"),
            std::string::npos);
  EXPECT_NE(stored.find("create object cue =      false\ncreate conf cue =        true\n"),
            std::string::npos);
  // 1.02: "set confidence" and then "create conf cue"; the 1.03 flags keep
  // their values.
  std::string old = stored;
  // Makes a 1.02 text from the current one: the header is changed, and the erased span runs from
  // "normalize vec" up to "create conf cue", which removes the two rows that 1.02 lacks.
  old.replace(old.find("1.03"), 4, "1.02");
  old.erase(old.find("normalize vec ="), old.find("create conf cue =") - old.find("normalize vec ="));
  vfr_AdvancedConverter target;
  // Both flags are set against their defaults, so the checks below can tell a kept value from a
  // reset one.
  target.normalizeVecE = false;
  target.createObjectCueE = true;
  kernel_testing::ByteInStream in(old, esm_IO_ASCII);
  target.read(in);
  EXPECT_TRUE(target.createConfCueE);
  EXPECT_FALSE(target.normalizeVecE);
  EXPECT_TRUE(target.createObjectCueE);
  // The default is -1, so 16 must have come from the stream.
  EXPECT_EQ(target.outDimE, 16);
}

}  // namespace
