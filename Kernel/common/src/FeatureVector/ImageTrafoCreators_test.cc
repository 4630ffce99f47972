/*
 * Tests the feature-vector creators that sample Gabor jets at the cues of a cue model, and the
 * wrapper that puts an image transform before another creator. Inputs are made in memory: images
 * from sine formulas, cue lists parsed from their stored text, and graphs of four nodes. The
 * fixture initializes the module before its image and graph are built. The tests then compare
 * vectors between creators, with single jets and with exact error texts. Several tests change one
 * creator step by step, so the order of statements within a test matters.
 */
#include <cmath>
#include <string>

#include "Kernel/common/src/FeatureVector/ImageTrafoCueModelFvc.h"
#include "Kernel/common/src/FeatureVector/ImageTrafoGaborFvc.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

// The colon before the line break is the form used by vfv_runImageTrafoFrame. The wrapper's own
// process() throws without that colon, so its test spells out the signature itself.
std::string processError(const char* classA, const char* textA) {
  return std::string("ert_Error float ") + classA +
         "::process( const eim_Image& imageA, const egp_SpatialGraph& graphA, "
         "ets_FloatVec& vecA ) const:\n" +
         textA;
}

// A textured grey image of the given size.
eim_ByteImage textured(int32 widthA, int32 heightA) {
  eim_ByteImage image;
  image.size(widthA, heightA);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      // The three waves add at most 50 + 30 + 20 = 100 to 128, so values stay between 28 and 228
      // and the clamp below does not flatten any of the texture.
      const double value = 128 + 50 * std::sin(0.31 * x) * std::cos(0.23 * y) +
                           30 * std::cos(0.07 * x * y / 10) + 20 * std::sin(0.5 * x + 0.3 * y);
      image.arrPtrE[y * widthA + x] =
          static_cast<uint8>(std::lround(std::fmin(255, std::fmax(0, value))));
    }
  }
  return image;
}

// One cue info line of the stored list form.
std::string cue(const char* posA, const char* surfaceA, const char* restA) {
  // Positions and normals come in as text in the stored "(x,y,z)" form. The closing newline lets
  // cueList() join several results without separators.
  return std::string("vfv_CueInfo 1.03 score=0.500 pos=") + posA + " surface=" + surfaceA + " " +
         restA + "\n";
}

// Two levels times spin 4 give 8 values per jet. The sizes 8, 3 * 8 and 2 * 3 * 8 in the tests
// follow from this line.
const char kGabor[] =
    "k=1.000 factor=0.700 sigma=6.283 radius=3.000 ang=  0.0 "
    "axp=0.000 prec=  0.0 levels=2 "
    "spin=4";

vfv_CueInfoList cueList(const std::string& linesA) {
  return readText<vfv_CueInfoList>("vfv_CueInfoList 1.00\nlist = ebs_ObjectList\n" + linesA +
                                   "end_of_list\n");
}

// Three camera-facing cues at pixel positions of a 100 x 80 image.
vfv_CueInfoList threeCues() {
  // The third cue has a depth of 7. The mapped creator sets the depth to 0 when it places a cue,
  // so comparing it with the fixed creator also covers a cue that is not at depth 0.
  return cueList(cue("(+30.00,+40.00,+0.00)", "(+0.000,+0.000,-1.000)", kGabor) +
                 cue("(+45.00,+30.00,+0.00)", "(+0.000,+0.000,-1.000)", kGabor) +
                 cue("(+60.00,+50.00,+7.00)", "(+0.000,+0.000,-1.000)", kGabor));
}

// Takes a pointer and a count so that a single jet inside a longer vector can be measured, as with
// plain.arrPtrE + 8 * c.
double norm(const float* vA, int32 nA) {
  double s = 0;
  for (int32 i = 0; i < nA; ++i) s += double(vA[i]) * vA[i];
  return std::sqrt(s);
}

// The size check keeps the loop from reading past the shorter vector. A failed ASSERT leaves only
// this helper; the calling test goes on.
void expectSame(const ets_FloatVec& aA, const ets_FloatVec& bA, float tolA) {
  ASSERT_EQ(aA.size(), bA.size());
  for (int32 i = 0; i < aA.size(); ++i) EXPECT_NEAR(aA.arrPtrE[i], bA.arrPtrE[i], tolA) << i;
}

// Test-only maps held without the registry.
ebs_ClassId testIdsG[2] = {ebs_ClassId(0x428F01u, "t_SumSquares", "ets_ScalarMap"),
                           ebs_ClassId(0x428F02u, "t_FirstTwo", "ets_VectorMap")};
// The frame checks a map's class with dynamic_cast and uses pid() only to name it in an error, so
// an id that is known just to this test is enough.
class SumSquares : public ets_ScalarMap {
 public:
  const ebs_ClassId& pid() const override { return testIdsG[0]; }
  using ets_ScalarMap::map;
  // An empty vector gives 0, which is the confidence expected for an empty cue model.
  float map(const ets_FloatVec& inA) const override {
    return static_cast<float>(norm(inA.arrPtrE, inA.size()) * norm(inA.arrPtrE, inA.size()));
  }
};
// The first two values, scaled by 10 (empty stays empty).
class FirstTwo : public ets_VectorMap {
 public:
  const ebs_ClassId& pid() const override { return testIdsG[1]; }
  using ets_VectorMap::map;
  void map(const ets_FloatVec& inA, ets_FloatVec& outA) const override {
    // The output must be emptied first because add() appends. For the same reason inA and outA
    // must be different objects.
    outA.size(0, false);
    for (int32 i = 0; i < inA.size() && i < 2; ++i) outA.add(10.0f * inA.arrPtrE[i]);
  }
};

// Returns a value only so that the call can stand as a member initializer in the fixture.
int initialized() {
  vfv_init();
  return 1;
}

class ImageTrafoCreators : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialized in the order of declaration, so vfv_init()
  // runs before the image and the graph are made. The test library builds a new fixture for each
  // test, so vfv_init() has to bear repeated calls.
  const int initialized_ = initialized();
  const eim_ByteImage image_ = textured(100, 80);
  const egp_SpatialGraph noGraph_;
};

// Runs one creator directly and through the wrapper, first without a transform and then with one
// that changes nothing. After that the wrapper's parts are replaced by wrong ones to fix which
// error is reported first.
TEST_F(ImageTrafoCreators, WrapperPassesTheInnerCreatorsResultThrough) {
  vfv_ImageTrafoFixedGaborFvc inner;
  inner.cueModel(threeCues());
  vfv_ImageTrafoCueModelFvc wrapper;
  wrapper.fvcE = inner;
  ets_FloatVec direct, wrapped;
  const float value = inner.process(image_, noGraph_, direct);
  EXPECT_EQ(wrapper.process(image_, noGraph_, wrapped), value);
  // Tolerance 0, because the wrapper hands on the inner result itself and not a recalculated one.
  expectSame(direct, wrapped, 0.0f);
  // The whole image at factor 1 leaves the input as it was.
  wrapper.imageTrafoE = vde_DownscaleImageTrafo(1);
  EXPECT_EQ(wrapper.process(image_, noGraph_, wrapped), value);
  expectSame(direct, wrapped, 0.0f);
  // The cue model pair reaches the inner creator.
  wrapper.cueModel(cueList(cue("(+30.00,+40.00,+0.00)", "(+0.000,+0.000,-1.000)", kGabor)));
  // The wrapper keeps no cue model of its own, so reading back one cue shows that the setter
  // reached the inner creator.
  ASSERT_NE(wrapper.cueModel(), nullptr);
  EXPECT_EQ(wrapper.cueModel()->size(), 1);
  wrapper.process(image_, noGraph_, wrapped);
  // One cue gives 1 * 8 values, where the three cues before gave 24.
  EXPECT_EQ(wrapped.size(), 8);

  // The inner creator is checked before the transform.
  wrapper.fvcE = threeCues();
  // Both parts are now of a wrong class, a cue list as creator and a filter bank as transform. The
  // error that comes out therefore shows the order of the checks.
  wrapper.imageTrafoE = vfv_Gabor();
  const char* sig =
      "ert_Error float vfv_ImageTrafoCueModelFvc::process( const "
      "eim_Image& imageA, const "
      "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const\n";
  EXPECT_EQ(errorText([&] { wrapper.process(image_, noGraph_, wrapped); }),
            std::string(sig) + "invalid or missing fvcE");
  // With the creator valid again, the same call gets as far as the transform check.
  wrapper.fvcE = inner;
  EXPECT_EQ(errorText([&] { wrapper.process(image_, noGraph_, wrapped); }),
            std::string(sig) + "invalid imageTrafoE (vfv_Gabor)");
  // The cueModel() getter is a const method, so the text names the const overload of cueModelFvc()
  // although the wrapper here is not const.
  wrapper.fvcE.free();
  EXPECT_EQ(errorText([&] { wrapper.cueModel(); }),
            "ert_Error const vfv_CueModelFvc& "
            "vfv_ImageTrafoCueModelFvc::cueModelFvc() "
            "const:\nmissing or incorrect fvcE");

  // Stored form.
  wrapper.fvcE = inner;
  wrapper.imageTrafoE = vde_DownscaleImageTrafo(2);
  const std::string stored = text(wrapper);
  // A backward search from position 0 can match only at the very start, so this tests that the
  // text begins with the class name and version.
  EXPECT_EQ(stored.rfind("vfv_ImageTrafoCueModelFvc 1.00", 0), 0u) << stored;
  EXPECT_NE(stored.find("image trafo = "), std::string::npos);
  EXPECT_NE(stored.find("fvc =         "), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    // The stored texts are compared because operator== calls any two wrappers equal and would not
    // notice a lost part.
    const vfv_ImageTrafoCueModelFvc back = roundTrip(wrapper, kind);
    EXPECT_EQ(text(back), stored);
  }
}

// Ties the symmetrized vector to single getJet() calls and to the plain vector, so that both the
// values and their order are fixed.
TEST_F(ImageTrafoCreators, FixedCreatorSamplesPixelsAndMirrorsAboutTheCentreLine) {
  vfv_ImageTrafoFixedGaborFvc fixed;
  EXPECT_EQ(errorText([&] {
              ets_FloatVec v;
              fixed.process(image_, noGraph_, v);
            }),
            processError("vfv_ImageTrafoFixedGaborFvc", "cue model missing"));
  fixed.cueModel(threeCues());
  ets_FloatVec plain;
  // Without a confidence map the frame returns 1.
  EXPECT_EQ(fixed.process(image_, noGraph_, plain), 1.0f);
  ASSERT_EQ(plain.size(), 3 * 8);
  for (int32 c = 0; c < 3; ++c) EXPECT_NEAR(norm(plain.arrPtrE + 8 * c, 8), 1.0, 1e-5) << c;

  // Symmetrized: each cue's jet followed by its mirror image's, the mirror
  // of x = 30 at x = 70 on an image 100 wide.
  fixed.symmetrizeModelE = true;
  ets_FloatVec sym;
  fixed.process(image_, noGraph_, sym);
  ASSERT_EQ(sym.size(), 2 * 3 * 8);
  vfv_SymCueModel walked;
  // Rebuilds by hand the model that the frame walks. The centre line is half the image width, 100
  // * 0.5 = 50, so x = 30 goes to 2 * 50 - 30 = 70.
  walked.baseModelE = threeCues();
  walked.xCenterE = 50.0f;
  // Entries 0, 2 and 4 are the cues, and 1, 3 and 5 are their mirror images.
  ASSERT_EQ(walked.size(), 6);
  EXPECT_FLOAT_EQ(walked.cueInfo(1).positionE.xE, 70.0f);
  for (int32 t = 0; t < 6; ++t) {
    ets_FloatVec jet;
    vfv_Gabor bank;
    bank.init();
    fixed.getJet(walked.cueInfo(t), image_, bank, jet);
    ASSERT_EQ(jet.size(), 8);
    // Jet t starts at 8 * t because jets are appended in walking order and no local map changes
    // their length.
    for (int32 i = 0; i < 8; ++i) EXPECT_NEAR(sym.arrPtrE[8 * t + i], jet.arrPtrE[i], 1e-6);
  }
  for (int32 c = 0; c < 3; ++c) {
    // Each jet of a pair has length 1 by itself, so the 16 values together have length sqrt(1 +
    // 1). The pair is not normalized again.
    EXPECT_NEAR(norm(sym.arrPtrE + 16 * c, 16), std::sqrt(2.0), 1e-5) << c;
    // The unmirrored half is the plain jet.
    for (int32 i = 0; i < 8; ++i) {
      // For c = 1, values 16 to 23 of the symmetrized vector equal values 8 to 15 of the plain
      // one.
      EXPECT_NEAR(sym.arrPtrE[16 * c + i], plain.arrPtrE[8 * c + i], 1e-6);
    }
  }

  // A flat image gives zero jets, which stay zero.
  eim_ByteImage flat;
  flat.size(100, 80);
  for (int32 i = 0; i < 100 * 80; ++i) flat.arrPtrE[i] = 90;
  fixed.process(flat, noGraph_, sym);
  ASSERT_EQ(sym.size(), 48);
  // Exactly 0 is asked for. A jet divided by its own zero length would hold NaN, and this
  // comparison would fail.
  EXPECT_EQ(norm(sym.arrPtrE, 48), 0.0);
}

TEST_F(ImageTrafoCreators, MappedCreatorScalesTheReferenceGraphToItsDistance) {
  // Reference nodes 0 and 1 lie 20 apart; a distance of 40 doubles the
  // graph about its centre (50, 50), onto the sampling graph itself.
  egp_SpatialGraph ref;
  // The nodes form a cross with (50, 50) in the middle. Doubling moves (40, 50) to (30, 50) and
  // (50, 60) to (50, 70).
  const float nodes[4][2] = {{40, 50}, {60, 50}, {50, 40}, {50, 60}};
  ref.numberOfNodes(4);
  for (int32 i = 0; i < 4; ++i) {
    // The ids are set because the reference distance and the origin name nodes by id, not by
    // index.
    ref.spatialNode(i).idE = i;
    ref.position(i) = ets_Float3DVec(nodes[i][0], nodes[i][1], 0.0f);
  }
  egp_SpatialGraph sampling = ref;
  // Same scaling as the creator will apply to its reference graph. The map between the two graphs
  // then leaves positions as they are, and cues land on their own pixels.
  sampling.scale(2.0f, ets_Float3DVec(50, 50, 0), ebs_BitField(0xFFFFFFFFu));

  vfv_ImageTrafoMappedGaborFvc mapped;
  mapped.cueModelE = threeCues();
  ets_FloatVec vec;
  EXPECT_EQ(errorText([&] { mapped.process(image_, sampling, vec); }),
            processError("vfv_ImageTrafoMappedGaborFvc", "ref graph missing"));
  mapped.refGraphE = ref;
  // The default distance (value 0) cannot scale.
  EXPECT_NE(errorText([&] { mapped.process(image_, sampling, vec); }).find("cannot be scaled to 0"),
            std::string::npos);
  // The factor is 40 / 20 = 2.
  mapped.refDistanceE = vde_RefDistance(0, 1, 40.0f);

  vfv_ImageTrafoFixedGaborFvc fixed;
  fixed.cueModelE = threeCues();
  ets_FloatVec expected;
  // The fixed creator does not use the graph for placing cues, so it samples at the cue positions
  // themselves.
  fixed.process(image_, sampling, expected);
  EXPECT_EQ(mapped.process(image_, sampling, vec), 1.0f);
  // The tolerance is wider than elsewhere because the mapped positions come out of a fitted map
  // and may differ slightly from the cue's own.
  expectSame(expected, vec, 2e-3f);

  // An origin node that is not there is named before the cue model is
  // looked at.
  mapped.originIdE = 5;
  mapped.cueModelE.free();
  EXPECT_EQ(errorText([&] { mapped.process(image_, sampling, vec); }),
            processError("vfv_ImageTrafoMappedGaborFvc", "originIdE (5) on in ref graph"));
  // A negative id means no origin, so the run passes the origin check and reaches the missing cue
  // model.
  mapped.originIdE = -1;
  EXPECT_EQ(errorText([&] { mapped.process(image_, sampling, vec); }),
            processError("vfv_ImageTrafoMappedGaborFvc", "cue model missing"));
  // This object is present but is no cue model, which gives a different message from an empty
  // reference.
  mapped.cueModelE = vfv_Gabor();
  EXPECT_EQ(errorText([&] { mapped.process(image_, sampling, vec); }),
            processError("vfv_ImageTrafoMappedGaborFvc", "invalid cue model"));
  mapped.cueModelE = threeCues();
  mapped.imageTrafoE = vfv_Gabor();
  EXPECT_EQ(errorText([&] { mapped.process(image_, sampling, vec); }),
            processError("vfv_ImageTrafoMappedGaborFvc",
                         "Invalid image trafo (vfv_Gabor). vde_ImageTrafo expected"));

  // Stored forms of both, text and binary.
  mapped.imageTrafoE = vde_DownscaleImageTrafo(2);
  // The settings are changed here so that one lost in storage would show up in the text. The
  // origin and symmetry set here are only stored, not run.
  mapped.originIdE = 2;
  mapped.symmetrizeModelE = true;
  const std::string stored = text(mapped);
  EXPECT_EQ(stored.rfind("vfv_ImageTrafoMappedGaborFvc 1.00", 0), 0u) << stored;
  // Labels are matched with their padding to 20 characters, so a shifted column fails as well as a
  // missing key.
  for (const char* label :
       {"image trafo =       ", "ref graph =         ", "ref distance =      ",
        "origin id =         ", "cue model =         ", "symmetrize model =  ",
        "local vector map =  ", "conf map =          ", "global vector map = "}) {
    EXPECT_NE(stored.find(label), std::string::npos) << label;
  }
  // This key belongs to the patch form of the block, which the mapped Gabor creator does not
  // write.
  EXPECT_EQ(stored.find("local img vec map"), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(mapped, kind)), stored);
    EXPECT_EQ(text(roundTrip(fixed, kind)), text(fixed));
  }
  EXPECT_EQ(text(fixed).find("ref graph"), std::string::npos);
}

// Follows the vector through the frame's stages: local map per cue, joined vector, confidence,
// global map.
TEST_F(ImageTrafoCreators, ConfidenceComesBeforeTheGlobalMap) {
  vfv_ImageTrafoFixedGaborFvc fixed;
  fixed.cueModelE = threeCues();
  ets_FloatVec vec;
  EXPECT_EQ(fixed.process(image_, noGraph_, vec), 1.0f);
  SumSquares conf;
  FirstTwo global;
  // The reference is set to the test's own map object, as the class cannot be made through the
  // registry.
  fixed.confMapE.ptr(ebs_ObjectPtr(conf));
  fixed.globalVectorMapE.ptr(ebs_ObjectPtr(global));
  ets_FloatVec mapped;
  // Three unit jets: squared length 3, taken before the map keeps two.
  EXPECT_NEAR(fixed.process(image_, noGraph_, mapped), 3.0f, 1e-4);
  ASSERT_EQ(mapped.size(), 2);
  // The global map sees the joined vector, so its two outputs are the first two values of the
  // first jet times 10.
  EXPECT_FLOAT_EQ(mapped.arrPtrE[0], 10.0f * vec.arrPtrE[0]);
  EXPECT_FLOAT_EQ(mapped.arrPtrE[1], 10.0f * vec.arrPtrE[1]);

  // A local map works per cue (per pair when symmetrized).
  fixed.globalVectorMapE.free();
  fixed.localVectorMapE.ptr(ebs_ObjectPtr(global));
  fixed.process(image_, noGraph_, mapped);
  // Three cues with two values each give 6. Mapping the joined vector would give 2.
  EXPECT_EQ(mapped.size(), 6);
  fixed.symmetrizeModelE = true;
  fixed.process(image_, noGraph_, mapped);
  // Still 6: a jet and its mirror are joined to 16 values before the map runs. Mapping each jet
  // alone would give 12.
  EXPECT_EQ(mapped.size(), 6);

  // An empty cue model: empty output, the confidence of the empty vector.
  fixed.cueModelE = cueList("");
  EXPECT_EQ(fixed.process(image_, noGraph_, mapped), 0.0f);
  EXPECT_EQ(mapped.size(), 0);

  // Maps of the wrong class are named on use.
  fixed.cueModelE = threeCues();
  fixed.confMapE.ptr(ebs_ObjectPtr(global));
  EXPECT_EQ(errorText([&] { fixed.process(image_, noGraph_, mapped); }),
            processError("vfv_ImageTrafoFixedGaborFvc",
                         "invalid conf map (t_FirstTwo). ets_ScalarMap expected"));
  fixed.confMapE.free();
  // A scalar map stands where a vector map is expected. The frame finds this before it computes
  // the first jet.
  fixed.localVectorMapE.ptr(ebs_ObjectPtr(conf));
  EXPECT_EQ(errorText([&] { fixed.process(image_, noGraph_, mapped); }),
            processError("vfv_ImageTrafoFixedGaborFvc",
                         "invalid local vector map (t_SumSquares). ets_VectorMap expected"));
  // Locals are destroyed in reverse order, so both maps end before the creator. By here the
  // creator's references to them have all been released or replaced.
  fixed.localVectorMapE.free();
}

// Changes one cue step by step through its limits: bad sigma, bad precision, jet length from spin
// and levels, and the direction of the surface.
TEST_F(ImageTrafoCreators, JetsCheckSigmaFirstAndFollowTheSurface) {
  vfv_ImageTrafoFixedGaborFvc fixed;
  vfv_Gabor bank;
  bank.init();
  const char* jetError =
      "ert_Error void vfv_ImageTrafoFixedGaborFvc::getJet( "
      "const vfv_CueInfo& infoA, const "
      "eim_ByteImage& imageA, const vfv_Gabor& gaborA, "
      "ets_FloatVec& jetA ) const:\n";
  vfv_CueInfo info = threeCues().cueInfo(0);
  ets_FloatVec jet;
  info.sigmaE = 0.0f;
  // Sigma and precision are both invalid now, and the error names sigma. Mending sigma alone then
  // brings up the precision error.
  info.precisionE = 0.5f;
  EXPECT_EQ(errorText([&] { fixed.getJet(info, image_, bank, jet); }),
            std::string(jetError) + "sigma == 0");
  info.sigmaE = 6.283f;
  EXPECT_NE(errorText([&] { fixed.getJet(info, image_, bank, jet); }).find("precision < 1"),
            std::string::npos);
  // Precision 0 is accepted although it is below 1; 0.5 was refused.
  info.precisionE = 0.0f;
  fixed.getJet(info, image_, bank, jet);
  ASSERT_EQ(jet.size(), 8);
  EXPECT_NEAR(norm(jet.arrPtrE, 8), 1.0, 1e-5);
  // Spin -4 with 5 levels: 20 values; spin 0: none.
  info.spinE = -4;
  info.levelsE = 5;
  fixed.getJet(info, image_, bank, jet);
  // The sign of the spin does not count for the length: 5 * 4 = 20.
  EXPECT_EQ(jet.size(), 20);
  info.spinE = 0;
  fixed.getJet(info, image_, bank, jet);
  EXPECT_EQ(jet.size(), 0);
  // A normal in the image plane: the frame is singular, the jet all zero.
  info.spinE = 4;
  info.levelsE = 2;
  info.surfaceE = ets_Float3DVec(1.0f, 0.0f, 0.0f);
  fixed.getJet(info, image_, bank, jet);
  ASSERT_EQ(jet.size(), 8);
  // The creator returns a jet of full length filled with zeros here, and does not throw.
  EXPECT_EQ(norm(jet.arrPtrE, 8), 0.0);
  // A tilted surface changes the jet but keeps it of unit length.
  vfv_CueInfo facing = threeCues().cueInfo(0), tilted = facing;
  // Tilted by 45 degrees towards x. The normal is given with length sqrt(2), so it need not be a
  // unit vector.
  tilted.surfaceE = ets_Float3DVec(1.0f, 0.0f, -1.0f);
  ets_FloatVec a, b;
  fixed.getJet(facing, image_, bank, a);
  fixed.getJet(tilted, image_, bank, b);
  ASSERT_EQ(b.size(), 8);
  EXPECT_NEAR(norm(b.arrPtrE, 8), 1.0, 1e-5);
  double diff = 0;
  // Both jets have length 1, so their norms cannot tell them apart. The values are compared one by
  // one instead.
  for (int32 i = 0; i < 8; ++i) diff += std::fabs(a.arrPtrE[i] - b.arrPtrE[i]);
  EXPECT_GT(diff, 1e-3);
}

TEST_F(ImageTrafoCreators, ModuleCreatesTheLandedClasses) {
  const struct {
    uint32 id;
    const char* name;
  } made[] = {{0x428001u, "vfv_CueInfo"},
              {0x428007u, "vfv_Gabor"},
              {0x42800Bu, "vfv_ImageTrafoFixedGaborFvc"},
              {0x42800Du, "vfv_ImageTrafoMappedGaborFvc"},
              {0x42800Eu, "vfv_ImageTrafoCueModelFvc"}};
  for (const auto& row : made) {
    ebs_Object* object = vfv_create(row.id);
    EXPECT_STREQ(object->pid().nameE, row.name);
    // The ids from 0x42800B on in this table are the three creators; the two rows before are a cue
    // and a filter bank.
    if (row.id >= 0x42800Bu) {
      EXPECT_TRUE(object->is(vfv_CUE_MODEL_FVC_ID));
    }
    // The object from vfv_create() belongs to the caller.
    delete object;
  }
  // Any two wrappers, or any two creators of one class, compare equal.
  vfv_ImageTrafoCueModelFvc a, b;
  // One wrapper now has an inner creator and the other has none, and they still compare equal.
  a.fvcE = vfv_ImageTrafoFixedGaborFvc();
  EXPECT_TRUE(a == b);
  vfv_ImageTrafoFixedGaborFvc fixed;
  EXPECT_EQ(errorText([&] { fixed = vfv_ImageTrafoMappedGaborFvc(); }),
            "ert_Error ebs_Object& vfv_ImageTrafoFixedGaborFvc::operator=( const "
            "ebs_Object& "
            "objectA ) : cannot convert class 'vfv_ImageTrafoMappedGaborFvc&' into "
            "'vfv_ImageTrafoFixedGaborFvc&'");
}

// A plane wave of wave vector (wxA, wyA) over a 100 x 80 image.
eim_ByteImage wave(double wxA, double wyA) {
  eim_ByteImage image;
  image.size(100, 80);
  for (int32 y = 0; y < 80; ++y) {
    for (int32 x = 0; x < 100; ++x) {
      // Values run from 28 to 228, so the cast to a byte needs no clamp.
      image.arrPtrE[y * 100 + x] =
          static_cast<uint8>(std::lround(128 + 100 * std::cos(wxA * x + wyA * y)));
    }
  }
  return image;
}

// The index of the strongest of the first nA values.
int32 strongest(const ets_FloatVec& vA, int32 nA) {
  // Needs at least one value. On a tie the lower index wins, since only a strictly larger value
  // replaces the best.
  int32 best = 0;
  for (int32 i = 1; i < nA; ++i) {
    if (vA.arrPtrE[i] > vA.arrPtrE[best]) best = i;
  }
  return best;
}

TEST_F(ImageTrafoCreators, FacingCueSamplesTheFourWaveDirections) {
  // Spin 4, axp 0, k 1: level 0 samples (0, 1), (0.7071, 0.7071), (1, 0),
  // (0.7071, -0.7071); a plane wave along one of them answers most there.
  vfv_ImageTrafoFixedGaborFvc fixed;
  vfv_Gabor bank;
  bank.init();
  vfv_CueInfo info = cueList(cue("(+50.00,+40.00,+0.00)", "(+0.000,+0.000,-1.000)",
                                 "k=1.000 factor=0.500 sigma=6.283 radius=3.000 ang=  0.0 "
                                 "axp=0.000 prec=  0.0 levels=2 spin=4"))
                         .cueInfo(0);
  // With h = 0.7071 the diagonal vectors have length 1 like the other two, so only the direction
  // changes between the waves.
  const double h = std::sqrt(0.5);
  const double directions[4][2] = {{0, 1}, {h, h}, {1, 0}, {h, -h}};
  ets_FloatVec jet;
  for (int32 d = 0; d < 4; ++d) {
    fixed.getJet(info, wave(directions[d][0], directions[d][1]), bank, jet);
    ASSERT_EQ(jet.size(), 8);
    // Only the first four values, level 0, are searched; the other level fills values 4 to 7.
    EXPECT_EQ(strongest(jet, 4), d) << d;
  }
  // Spin -4 turns the other way: its second vector is (-0.7071, 0.7071).
  info.spinE = -4;
  // Since cos(-a) = cos(a), this is the same wave as (h, -h), which answered at index 3 with spin
  // 4. Turning the other way, it is met at index 1.
  fixed.getJet(info, wave(-h, h), bank, jet);
  EXPECT_EQ(strongest(jet, 4), 1);
  // A normal along +z has no axis to turn about: the frame stays the
  // identity.
  info.surfaceE = ets_Float3DVec(0.0f, 0.0f, 1.0f);
  const ets_Float2DMat frame = vfv_surfaceFrame2D(info);
  EXPECT_EQ(frame.m00E, 1.0f);
  EXPECT_EQ(frame.m01E, 0.0f);
  EXPECT_EQ(frame.m10E, 0.0f);
  EXPECT_EQ(frame.m11E, 1.0f);
}

TEST_F(ImageTrafoCreators, WrapperAndCreatorsSampleTheCroppedImage) {
  // A crop moves the image by the region's corner: a cue at (30, 40) of the
  // crop at (10, 5) sees what one at (40, 45) sees in the whole image.
  vfv_ImageTrafoFixedGaborFvc inCrop, inWhole;
  // The crop corner (10, 5) is added to get the whole-image position: 30 + 10 = 40 and 40 + 5 =
  // 45.
  inCrop.cueModelE = cueList(cue("(+30.00,+40.00,+0.00)", "(+0.000,+0.000,-1.000)", kGabor));
  inWhole.cueModelE = cueList(cue("(+40.00,+45.00,+0.00)", "(+0.000,+0.000,-1.000)", kGabor));
  const vde_DownscaleImageTrafo crop(ets_IntRect(10, 5, 90, 75), 1);
  vfv_ImageTrafoCueModelFvc wrapper;
  wrapper.imageTrafoE = crop;
  wrapper.fvcE = inCrop;
  ets_FloatVec a, b, c;
  wrapper.process(image_, noGraph_, a);
  inWhole.process(image_, noGraph_, b);
  expectSame(a, b, 1e-6f);
  // The wrapper has already run, so giving the creator the same crop does not cut the image twice.
  // Both ways of cropping must agree with the whole image.
  inCrop.imageTrafoE = crop;
  inCrop.process(image_, noGraph_, c);
  expectSame(c, b, 1e-6f);

  // A creator that is no cue-model creator runs, but has no cue model.
  wrapper.fvcE.create(ebs_classId("vfr_DirectFeatureVectorCreator"));
  EXPECT_EQ(errorText([&] { wrapper.cueModel(); }),
            "ert_Error const vfv_CueModelFvc& vfv_ImageTrafoCueModelFvc::cueModelFvc() "
            "const:\nmissing or incorrect fvcE");
  // The setter goes through the non-const overload of cueModelFvc(), which has its own signature
  // in the error text.
  EXPECT_EQ(errorText([&] { wrapper.cueModel(threeCues()); }),
            "ert_Error vfv_CueModelFvc& vfv_ImageTrafoCueModelFvc::cueModelFvc():\nmissing or "
            "incorrect fvcE");
}

TEST_F(ImageTrafoCreators, MappedCreatorRefusesDistancesThatWouldMirrorOrCollapse) {
  egp_SpatialGraph ref;
  ref.numberOfNodes(4);
  // Node 3 stands on node 1.
  const float nodes[4][2] = {{40, 50}, {60, 50}, {50, 40}, {60, 50}};
  for (int32 i = 0; i < 4; ++i) {
    ref.spatialNode(i).idE = i;
    ref.position(i) = ets_Float3DVec(nodes[i][0], nodes[i][1], 0.0f);
  }
  vfv_ImageTrafoMappedGaborFvc mapped;
  mapped.refGraphE = ref;
  mapped.cueModelE = threeCues();
  ets_FloatVec vec;
  // One value is put in beforehand so that the loop can see that a refused call leaves the
  // caller's vector alone.
  vec.size(1, false);
  vec.arrPtrE[0] = 3.0f;
  // The cases are a node that is not in the graph (distance -1), two nodes at the same place
  // (distance 0), and a negative target, which would give the factor -2 / 20 = -0.1 and mirror the
  // graph.
  const struct {
    vde_RefDistance distance;
    const char* text;
  } refused[] = {
      {vde_RefDistance(0, 7, 40.0f),
       "reference distance -1 of nodes 0 and 7 cannot be scaled to 40"},
      {vde_RefDistance(1, 3, 40.0f),
       "reference distance 0 of nodes 1 and 3 cannot be scaled to 40"},
      {vde_RefDistance(0, 1, -2.0f),
       "reference distance 20 of nodes 0 and 1 cannot be scaled to -2"},
  };
  for (const auto& r : refused) {
    mapped.refDistanceE = r.distance;
    // The reference graph also serves as the sampling graph. The distance is refused before the
    // map between them is built.
    EXPECT_EQ(errorText([&] { mapped.process(image_, ref, vec); }),
              processError("vfv_ImageTrafoMappedGaborFvc", r.text));
    EXPECT_EQ(vec.size(), 1);
  }
}

}  // namespace
