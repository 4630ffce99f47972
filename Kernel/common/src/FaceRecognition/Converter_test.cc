/*
 * Runs the converter on a synthetic face whose landmarks are a known scaling and shift of the
 * reference graph, then checks the cue left in the carrier. The plain jet array serves as the
 * yardstick: magnitude, complex and mapped cues are compared with its coefficients after allowing
 * for normalisation. Further tests provoke failures and check that the carrier's earlier entry
 * survives, and check the landmarker step, stored forms of several versions and assignment. Most
 * tests start from converter() and carrier() and change only the settings they are about.
 */
#include "Kernel/common/src/FaceRecognition/Converter.h"

#include <cmath>
#include <memory>
#include <string>

#include "Kernel/common/src/Basic/ObjectCollection.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/SimilarityMaps/IdentityMap.h"
#include "Kernel/common/src/SimilarityMaps/ImageProjector.h"
#include "Kernel/common/src/SimilarityMaps/SubVecMap.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/VisualCue/CompactCue.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/IdCue.h"
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;
// Expected messages are put together from these prefixes, so that the cases below spell out only
// the part that differs.
const char kInProcess[] = "ert_Error void vfr_Converter::inProcess() const:\n";
// The module protocol's frame around an error of inProcess.
const std::string kInModule =
    "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& "
    "commonDCRA ) const: In module 'vfr_Converter':\n-> ";

// Eyes (ids 0 and 1) 24 pixels apart in a 64-pixel work image, a nose, a
// mouth and a chin.
egp_SpatialGraph reference() {
  egp_SpatialGraph graph;
  const float points[5][2] = {{20, 24}, {44, 24}, {32, 36}, {32, 46}, {32, 56}};
  for (int32 i = 0; i < 5; ++i) {
    graph.addNode();
    // Ids equal node indices, which lets the tests break the match with the landmarks by changing
    // ids alone.
    graph.id(i, i);
    graph.position(i, ets_Float3DVec(points[i][0], points[i][1], 0));
  }
  return graph;
}

// A face-like pattern of 120 x 100 pixels.
eim_ByteImage face() {
  eim_ByteImage image(120, 100, false);
  for (int32 y = 0; y < 100; ++y) {
    for (int32 x = 0; x < 120; ++x) {
      // The wave spans 68 to 188 and the remainder adds at most 16, so the value stays within 68
      // to 204 and fits a byte. The remainder adds fine texture to the smooth wave.
      image.pixels()[y * 120 + x] = uint8(128 + 60 * std::sin(x * 0.3) * std::cos(y * 0.2) + (x * y) % 17);
    }
  }
  return image;
}

// The carrier of one conversion: the face, the reference landmarks scaled
// by 1.3 and moved by (15, 10) (node 4 has no landmark), image id 7.
epi_CommonDCR carrier() {
  epi_CommonDCR dcr;
  dcr.set(epi_MAIN_BYTE_IMAGE, face());
  egp_SpatialGraph landmarks = reference();
  // Leaves four nodes in common with the reference graph. The converter must still deliver a jet
  // for node 4, placed by the fit alone.
  landmarks.removeNode(4, egp_NODE_INDEX);
  for (int32 i = 0; i < landmarks.numberOfNodes(); ++i) {
    // The first eye, for instance, moves from (20, 24) to (41, 41.2), well inside the 120 x 100
    // image.
    landmarks.position(i, landmarks.position(i) * 1.3f + ets_Float3DVec(15, 10, 0));
  }
  dcr.set(epi_MAIN_SPATIAL_GRAPH, landmarks);
  dcr.imageID(7);
  dcr.ready(true);
  return dcr;
}

egc_GaborParam gabor() {
  egc_GaborParam param;
  // Gives jets of 2 x 4 = 8 coefficients, so the five reference nodes yield 40 in all.
  param.create(2, 4, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  return param;
}

vfr_Converter converter() {
  // The baseline: the graph is made for a 64-pixel work image, so the work width has to match.
  // Both float-cue flags stay off, which makes the template a jet array.
  vfr_Converter cnv;
  cnv.refGraphRefE = reference();
  cnv.workWidthE = 64;
  cnv.gaborParamE = gabor();
  return cnv;
}

// An 8 x 8 projector onto the pixels themselves (64 components).
vfs_ImageProjector pixelProjector() {
  vfs_ImageProjector projector;
  projector.widthE = 8;
  projector.heightE = 8;
  projector.graphE = reference();
  // Scaled about the origin, the eyes come to (5, 6) and (11, 6).
  projector.graphE.scale(0.25f, ets_Float3DVec(0, 0, 0), ebs_BitField(0xFFFFFFFFu));
  // The identity map passes the 8 x 8 = 64 pixel values on unchanged.
  projector.vectorMapRefE = vfs_IdentityMap();
  return projector;
}

// The template the conversion left in dcrA, checked to sit in an id cue
// with image id 7.
const ebs_Object& convert(const vfr_Converter& cnvA, epi_CommonDCR& dcrA) {
  cnvA.in(dcrA);
  // Casting to a reference throws if the entry has another class. The returned template belongs to
  // the entry in dcrA, and the next conversion into that carrier replaces it, so callers copy what
  // they need for longer.
  const auto& idCue = dynamic_cast<const evc_IdCue&>(dcrA.object(epi_MAIN_VISUAL_CUE));
  EXPECT_EQ(idCue.idE, 7);
  return *idCue.cueCollectionRefE.get();
}

const evc_FloatCue& floatCue(const ebs_Object& objectA) {
  return dynamic_cast<const evc_FloatCue&>(objectA);
}

class ConverterTest : public ::testing::Test {
 protected:
  // Registers the library's classes and the fake modules before the tests create any of them.
  void SetUp() override {
    vfr_init();
    e29_init();
  }
};

TEST_F(ConverterTest, DefaultTemplateIsOneJetPerReferenceNode) {
  epi_CommonDCR dcr = carrier();
  const auto& jets = dynamic_cast<const egc_APhHomCueArr&>(convert(converter(), dcr));
  // Five jets although the carrier has only four landmarks.
  EXPECT_EQ(jets.size(), 5);
  EXPECT_EQ(jets.jetSize(), 8);
  // Each jet has unit length.
  for (int32 j = 0; j < 5; ++j) {
    double sum = 0;
    for (int32 k = 0; k < 8; ++k) sum += std::pow(jets.arrE[j * 8 + k].absE, 2);
    EXPECT_NEAR(sum, 1.0, 1e-4) << j;
  }
}

TEST_F(ConverterTest, MagnitudeAndComplexCues) {
  epi_CommonDCR dcr = carrier();
  vfr_Converter jets = converter();
  // A copy, because the conversions below put other templates into the same carrier.
  const egc_APhHomCueArr arr(convert(jets, dcr));
  const int32 coefficients = arr.arrE.size();
  // Fatal, since the checks below index into these coefficients.
  ASSERT_EQ(coefficients, 40);

  // Without a mapper: format 0, factor 20 whatever bits and overlay say;
  // unit length over the magnitudes and the projector's 64 components.
  vfr_Converter abs = converter();
  abs.createAbsFloatCueE = true;
  abs.createCplFloatCueE = true;  // the magnitude cue wins
  abs.cueBitsE = 8;
  abs.cueFormatIdOverlayE = 3;
  for (bool withProjector : {false, true}) {
    SCOPED_TRACE(withProjector);
    if (withProjector) abs.imageProjectorRefE = pixelProjector();
    const evc_FloatCue& cue = floatCue(convert(abs, dcr));
    EXPECT_EQ(cue.formatIdE, 0);
    EXPECT_EQ(cue.fermiCenterE, 0.0f);
    EXPECT_EQ(cue.fermiFactorE, 20.0f);
    ASSERT_EQ(cue.vecE.size(), coefficients + (withProjector ? 64 : 0));
    EXPECT_NEAR(cue.vecE.norm(), 1.0f, 1e-5f);
    // The jets are unit vectors: alone they make up 1/sqrt(5) each, next to
    // a unit projector vector 1/sqrt(6).
    const float scale = 1 / std::sqrt(withProjector ? 6.0f : 5.0f);
    // Coefficient 3 keeps its index in the cue because the jet magnitudes come before the
    // projector's components.
    EXPECT_NEAR(cue.vecE[3], arr.arrE[3].absE * scale, 1e-5f);
  }
  // Two projectors in a collection, cut to 70 components.
  ebs_ObjectArr two;
  two.size(2);
  two.object(0, pixelProjector());
  two.object(1, pixelProjector());
  abs.imageProjectorRefE = two;
  // The two projectors together give 128 components. The limit applies to the joined vector and
  // not to each projector, so 70 remain after the 40 magnitudes.
  abs.ipjSubDimE = 70;
  EXPECT_EQ(floatCue(convert(abs, dcr)).vecE.size(), coefficients + 70);

  vfr_Converter cpl = converter();
  cpl.createCplFloatCueE = true;
  cpl.imageProjectorRefE = pixelProjector();  // not used
  const evc_FloatCue& cue = floatCue(convert(cpl, dcr));
  // Twice 40 components and no more: the projector set above would have added 64 if this cue used
  // it.
  ASSERT_EQ(cue.vecE.size(), 2 * coefficients);
  EXPECT_NEAR(cue.vecE.norm(), 1.0f, 1e-5f);
  const float scale = 1 / std::sqrt(5.0f);
  // Coefficient 3 fills positions 2 * 3 and 2 * 3 + 1 with its real and imaginary parts.
  EXPECT_NEAR(cue.vecE[6], arr.arrE[3].real() * scale, 1e-5f);
  EXPECT_NEAR(cue.vecE[7], arr.arrE[3].imag() * scale, 1e-5f);
}

// Follows the mapper's settings into the cue and checks that the format id in the cue equals the
// one both command overloads report.
TEST_F(ConverterTest, MappedCuesAndTheFormatId) {
  epi_CommonDCR dcr = carrier();
  vfr_Converter cnv = converter();
  cnv.createAbsFloatCueE = true;
  cnv.cueFormatIdOverlayE = 3;
  ebs_ObjectSet mapper;
  mapper.set(vfr_MAPPER_FORMAT_BITS, ebs_IntObj(0x100));
  cnv.cueMapperRefE = mapper;
  // The overlay 3 and the mapper's 0x100 share no bits, so a missing part would show at once in
  // 0x103.
  EXPECT_EQ(cnv.cueFormatId(), 0x103);
  EXPECT_EQ(floatCue(convert(cnv, dcr)).formatIdE, 0x103);
  EXPECT_TRUE(cnv.executes("get template id"));
  EXPECT_FALSE(cnv.executes("get template"));
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(*cnv.execute("get template id", ebs_ObjectList())).valueE,
            0x103);
  // The null pointer selects the overload that returns the address of an int32, while the object
  // list above selects the one that returns an object.
  EXPECT_EQ(*static_cast<const int32*>(cnv.execute("get template id", nullptr)), 0x103);
  // Commands the converter does not know go to the base class, whose error text appears here.
  EXPECT_EQ(errorText([&] { cnv.execute("get template", nullptr); }),
            "ert_Error virtual void* epi_Module::execute( const ebs_String& "
            "commandA, void* ): no function matches command 'get template'");

  // Maps in order, Fermi parameters, the cut, then quantisation.
  ebs_ObjectArr maps;
  maps.size(2);
  vfs_SubVecMap first, second;
  // The order of the maps shows in the result: 40 magnitudes become 38 and then 30, beginning at
  // magnitude 2. Applied the other way round they would leave 28.
  first.offsetE = 2;  // drops two
  second.sizeE = 30;  // keeps 30
  maps.object(0, first);
  maps.object(1, second);
  mapper.set(vfr_MAPPER_MAPS, maps);
  mapper.set(vfr_MAPPER_FERMI_CENTER, ebs_FloatObj(0.5f));
  mapper.set(vfr_MAPPER_FERMI_FACTOR, ebs_FloatObj(7.0f));
  cnv.cueMapperRefE = mapper;
  // The same carrier converted without any float cue gives the raw magnitudes to compare with.
  const egc_APhHomCueArr arr(convert(converter(), dcr));
  const struct {
    int32 subSpaceDim;
    // -1 keeps the 30 mapped components, 12 shortens them, and 100 exceeds them and so has no
    // effect.
    int32 size;
  } cuts[] = {{-1, 30}, {12, 12}, {100, 30}};
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.subSpaceDim);
    cnv.subSpaceDimE = c.subSpaceDim;
    const evc_FloatCue& cue = floatCue(convert(cnv, dcr));
    EXPECT_EQ(cue.fermiCenterE, 0.5f);
    EXPECT_EQ(cue.fermiFactorE, 7.0f);
    ASSERT_EQ(cue.vecE.size(), c.size);
    EXPECT_NEAR(cue.vecE.norm(), 1.0f, 1e-5f);
    // Element 0 is magnitude 2, renormalised over the kept part.
    double kept = 0;
    // The index is shifted by 2 for the two magnitudes the first map dropped. Only the kept ones
    // enter the norm, because the cut comes before the normalisation.
    for (int32 i = 0; i < c.size; ++i) kept += std::pow(arr.arrE[2 + i].absE, 2);
    EXPECT_NEAR(cue.vecE[0], arr.arrE[2].absE / std::sqrt(kept), 1e-5f);
  }
  // A bit count other than 32 turns the result into a compact cue, which must carry the same
  // format id.
  cnv.cueBitsE = 8;
  const auto& compact = dynamic_cast<const evc_CompactCue&>(convert(cnv, dcr));
  EXPECT_EQ(compact.formatId(), 0x103);
  // 17 lies just above the range the compact cue supports, and its error comes out through the
  // module call.
  cnv.cueBitsE = 17;
  EXPECT_NE(errorText([&] { cnv.in(dcr); }).find("bitsA > 16 or bitsA < 2 not supported"),
            std::string::npos);
}

// Each case breaks one setting and expects an exact error text. The carrier starts with an older
// entry that must come through the failure unchanged.
TEST_F(ConverterTest, FailuresKeepTheCarriersEntry) {
  const std::string createCue =
      "ert_Error ebs_ObjectRef vfr_Converter::createCue( const ebs_ObjectSet& "
      "mapperA, const ets_FloatVec& vecA ) const:\n";
  const std::string obsolete =
      "( const ebs_ObjectCollection& mapArrA, const ets_FloatVec& vecA ) "
      "const:\nfunction is no longer supported";
  vfr_Converter wrongMapper = converter();
  wrongMapper.createAbsFloatCueE = true;
  // An object array is not the object set the converter expects. Several converters below are
  // copied from this one and then get a mapper of their own.
  wrongMapper.cueMapperRefE = ebs_ObjectArr();
  ebs_ObjectSet csc, cps, badMaps, badCentre;
  // The key's presence alone marks the mapper as obsolete; the kind under the second key decides
  // which signature the message names.
  csc.set(vfr_MAPPER_OBSOLETE, ebs_IntObj(0));
  csc.set(vfr_MAPPER_OBSOLETE_KIND, ebs_IntObj(2));
  cps.set(vfr_MAPPER_OBSOLETE, ebs_IntObj(0));
  cps.set(vfr_MAPPER_OBSOLETE_KIND, ebs_IntObj(1));
  ebs_ObjectArr notMaps;
  notMaps.size(1);
  notMaps.object(0, ebs_IntObj(1));
  badMaps.set(vfr_MAPPER_MAPS, notMaps);
  badCentre.set(vfr_MAPPER_FERMI_CENTER, ebs_IntObj(1));
  vfr_Converter withCsc = wrongMapper, withCps = wrongMapper, withBadMaps = wrongMapper,
                withBadCentre = wrongMapper;
  withCsc.cueMapperRefE = csc;
  withCps.cueMapperRefE = cps;
  withBadMaps.cueMapperRefE = badMaps;
  withBadCentre.cueMapperRefE = badCentre;
  vfr_Converter noGraph = converter();
  noGraph.refGraphRefE.free();
  vfr_Converter wrongGraph = converter();
  wrongGraph.refGraphRefE = ebs_IntObj(4);
  vfr_Converter fewNodes = converter();
  egp_SpatialGraph far = reference();
  // Only id 0 stays common with the landmarks, as the others become 11 to 14. One shared node is
  // too few for the fit.
  for (int32 i = 1; i < far.numberOfNodes(); ++i) far.id(i, 10 + i);
  fewNodes.refGraphRefE = far;
  vfr_Converter badProjector = wrongMapper;
  // The wrong mapper has to go, because it is checked before the projectors run and would hide
  // their error.
  badProjector.cueMapperRefE.free();
  ebs_ObjectArr projectors;
  projectors.size(2);
  projectors.object(0, pixelProjector());
  // The valid projector at index 0 shows that the message reports the position of the faulty
  // element, here 1.
  projectors.object(1, ebs_IntObj(5));
  badProjector.imageProjectorRefE = projectors;
  vfr_Converter noMapProjector = badProjector;
  vfs_ImageProjector mapless = pixelProjector();
  // The projector has the right class but no vector map, so the error comes from its own project()
  // and carries that signature.
  mapless.vectorMapRefE.free();
  noMapProjector.imageProjectorRefE = mapless;
  vfr_Converter failingLandmarker = converter();
  e29_FakeModule failing(3, 0.5f);
  failing.failE = true;
  failingLandmarker.lmRefE = failing;
  vfr_Converter hugeWork = converter();
  // 1 << 20 is 1048576, far above the largest accepted width of 4096.
  hugeWork.workWidthE = 1 << 20;

  const struct {
    const char* what;
    const vfr_Converter* cnv;
    std::string error;
  } cases[] = {
      {"mapper of another class", &wrongMapper, kInProcess + std::string("Wrong cue mapper")},
      {"obsolete kind 2", &withCsc,
       "ert_Error ebs_ObjectRef vfr_Converter::createCscCue" + obsolete},
      {"obsolete kind", &withCps,
       "ert_Error ebs_ObjectRef vfr_Converter::createCpsCue" + obsolete},
      {"maps that are none", &withBadMaps,
       createCue + "map 0 of the cue mapper is a 'ebs_IntObj', not a vector map"},
      {"a centre of another class", &withBadCentre,
       createCue + "cue mapper key 2 holds a 'ebs_IntObj', not a 'ebs_FloatObj'"},
      {"no reference graph", &noGraph,
       kInProcess + std::string("no reference graph (the reference holds nothing)")},
      {"a reference that is no graph", &wrongGraph,
       kInProcess + std::string("no reference graph (the reference holds ebs_IntObj)")},
      {"one common node", &fewNodes,
       kInProcess + std::string("the reference graph shares 1 node id(s) with the "
                                "landmark graph; the fit needs at least 2")},
      {"a projector of another class", &badProjector,
       kInProcess + std::string("image projector 1 is a 'ebs_IntObj', not a vfs_ImageProjector")},
      {"a projector without map", &noMapProjector,
       "ert_Error void vfs_ImageProjector::project( const eim_ByteImage& imageA, "
       "const egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const:\nno vector "
       "map (the reference holds nothing)"},
      {"a failing landmarker", &failingLandmarker,
       "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& "
       "commonDCRA ) const: In module 'e29_FakeModule':\n-> ert_Error fake "
       "module 3 failed"},
      {"a work image too large", &hugeWork,
       kInProcess + std::string("work width 1048576 is outside [1, 4096]")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new carrier for each case, so that no case sees what another one left.
    epi_CommonDCR dcr = carrier();
    evc_IdCue old;
    old.idE = 3;
    old.cueCollectionRefE = evc_FloatCue();
    dcr.set(epi_MAIN_VISUAL_CUE, old);
    const std::string error = errorText([&] { c.cnv->in(dcr); });
    const std::string expected = kInModule + c.error;
    // Compares only the beginning of the message and allows further text after it.
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
    const auto& kept = dynamic_cast<const evc_IdCue&>(dcr.object(epi_MAIN_VISUAL_CUE));
    // Id 3 instead of the carrier's 7 shows that the entry was not touched, and the float cue is
    // still the old template.
    EXPECT_EQ(kept.idE, 3);
    EXPECT_TRUE(kept.cueCollectionRefE.get()->is(evc_FLOAT_CUE_ID));
  }
}

TEST_F(ConverterTest, LandmarkerRunsOnTheCarrierFirst) {
  epi_CommonDCR dcr = carrier();
  vfr_Converter cnv = converter();
  cnv.lmRefE = e29_FakeModule(11, 0.5f);
  convert(cnv, dcr);
  // The fake module leaves its number under epi_USER1. Finding it in the caller's carrier shows
  // that the landmarker ran and that its output was carried on.
  EXPECT_EQ(dynamic_cast<const ebs_IntObj&>(dcr.object(epi_USER1)).valueE, 11);
}

// Covers the text labels, round trips in both stream kinds, an older and a newer version, and a
// read that breaks off.
TEST_F(ConverterTest, StoredForms) {
  vfr_Converter cnv = converter();
  cnv.lmRefE = e29_FakeModule(11, 0.5f);
  // Most fields get values other than their defaults, so a field lost on the way would be noticed.
  // Cue bits stay at 32 to keep a float cue that can be compared component by component.
  cnv.scaleFactorE = 1.1f;
  cnv.histEqualizationE = false;
  cnv.createAbsFloatCueE = true;
  cnv.subSpaceDimE = 50;
  cnv.cueFormatIdOverlayE = 5;
  ebs_ObjectSet mapper;
  mapper.set(vfr_MAPPER_FERMI_FACTOR, ebs_FloatObj(9.0f));
  cnv.cueMapperRefE = mapper;
  cnv.centerGraphE = true;
  cnv.imageProjectorRefE = pixelProjector();
  cnv.ipjSubDimE = 20;
  const std::string stored = text(cnv);
  for (const char* line :
       {"\nlm ref =            ebs_ObjectRef to e29_FakeModule", "\nref graph =         ebs_ObjectRef",
        "\nscale factor =      1.1\n", "\nwork width =        64\n",
        "\nhist equalization = false\n", "\ngabor param =       egc_GaborParam",
        "\ncreate abs float cue = true\n", "\ncreate cpl float cue = false\n",
        "\nsub space dim = 50\n", "\ncue bits = 32\n", "\ncue format id overlay = 5\n",
        "\ncue mapper ref = ebs_ObjectRef to ebs_ObjectSet", "\ncenter graph = true\n",
        "\nimage projector ref = ebs_ObjectRef to vfs_ImageProjector",
        "\nipj sub dim = 20\n"}) {
    EXPECT_NE(stored.find(line), std::string::npos) << line;
  }
  // The landmarker reference is stored first although it joined the format with version 1.08.
  EXPECT_LT(stored.find("\nlm ref"), stored.find("\nref graph"));
  EXPECT_NE(stored.find("\n1.09\n"), std::string::npos);
  epi_CommonDCR dcr = carrier();
  // Copied out of the carrier, because the conversions in the loop replace the entry.
  const evc_FloatCue expected(convert(cnv, dcr));
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    SCOPED_TRACE(kind);
    const vfr_Converter back = roundTrip(cnv, kind);
    EXPECT_EQ(back.ipjSubDimE, 20);
    EXPECT_EQ(back.cueFormatIdOverlayE, 5);
    // Converting with the object read back also tests the fields not compared directly, such as
    // the graph, the Gabor parameters and the projector.
    const evc_FloatCue& cue = floatCue(convert(back, dcr));
    ASSERT_EQ(cue.vecE.size(), expected.vecE.size());
    EXPECT_EQ(cue.fermiFactorE, 9.0f);
    // Text keeps six digits of the Gabor bank and the scale factor.
    const float tolerance = kind == esm_IO_ASCII ? 1e-3f : 1e-6f;
    for (int32 i = 0; i < cue.vecE.size(); ++i) {
      EXPECT_NEAR(cue.vecE[i], expected.vecE[i], tolerance) << i;
    }
  }

  // A 1.05 stream: no lm ref, center graph, projector or ipj sub dim.
  const size_t from = stored.find("ref graph =");
  const size_t to = stored.find("center graph =");
  // Center graph, image projector and ipj sub dim end the stream, so cutting there removes all
  // three. The landmarker reference is cut out between the header and the reference graph.
  std::string v105 = stored.substr(0, stored.find("lm ref =")) + stored.substr(from, to - from);
  v105.replace(v105.find("\n1.09\n"), 6, "\n1.05\n");
  const vfr_Converter old = readText<vfr_Converter>(v105);
  // Fields that version 1.05 lacks show their defaults, since the object being read was newly
  // made. The fields it does have, such as sub space dim 50, must arrive.
  EXPECT_TRUE(old.lmRefE.empty());
  EXPECT_FALSE(old.centerGraphE);
  EXPECT_TRUE(old.imageProjectorRefE.empty());
  EXPECT_EQ(old.ipjSubDimE, -1);
  EXPECT_EQ(old.subSpaceDimE, 50);
  EXPECT_FALSE(old.cueMapperRefE.empty());

  std::string v110 = stored;
  v110.replace(v110.find("\n1.09\n"), 6, "\n1.10\n");
  EXPECT_NE(errorText([&] { readText<vfr_Converter>(v110); })
                .find("version number '110' of stream data is newer than version number '109' of class"),
            std::string::npos);
  // A failed read leaves the converter as it was.
  vfr_Converter kept = converter();
  EXPECT_NE(errorText([&] {
              // The stream ends just before the cue bits, after the landmarker and the scale
              // factor 1.1 have been read. Finding 1.0 and an empty reference afterwards shows
              // that nothing of the partial read reached the object.
              kernel_testing::ByteInStream in(stored.substr(0, stored.find("cue bits")),
                                              esm_IO_ASCII);
              kept.read(in);
            }),
            "no error");
  EXPECT_EQ(kept.scaleFactorE, 1.0f);
  EXPECT_TRUE(kept.lmRefE.empty());
}

TEST_F(ConverterTest, Assignment) {
  vfr_Converter cnv = converter();
  cnv.moduleIdE = 12;
  cnv.ipjSubDimE = 4;
  vfr_Converter copy;
  // Assigning through the base class must still copy the converter's own fields, not just the
  // module part; the virtual operator= takes care of that.
  static_cast<epi_Module&>(copy) = cnv;
  EXPECT_EQ(copy.moduleIdE, 12);
  EXPECT_EQ(copy.ipjSubDimE, 4);
  // The copy holds a graph object of its own and does not share the source's.
  EXPECT_NE(copy.refGraphRefE.get(), cnv.refGraphRefE.get());
  // Assigning an object of an unrelated class throws and names both classes.
  EXPECT_EQ(errorText([&] { copy = ebs_IntObj(1); }),
            "ert_Error ebs_Object& vfr_Converter::operator=( const ebs_Object& "
            "objectA ) : cannot convert class 'ebs_IntObj&' into 'vfr_Converter&'");
}

}  // namespace
