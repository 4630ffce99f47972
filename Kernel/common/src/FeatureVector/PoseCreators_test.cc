/*
 * Runs the advanced, compact and patch creators on a synthetic face whose landmarks come from the
 * same 3D reference graph that the creators are given. The helpers build matching images and
 * landmarks, so scale, roll and pan are known exactly and the expected sizes and weights can be
 * worked out by hand. Block norms stand for the weights, since a jet or patch has unit length
 * before it is weighted. Error tests compare whole messages and often pass in a vector with a
 * marker value to show that a failed call leaves the output alone. Stored forms are checked as
 * text and through round trips.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/common/src/FeatureVector/AdvancedFvc.h"
#include "Kernel/common/src/FeatureVector/CompactFvc.h"
#include "Kernel/common/src/FeatureVector/PatchFvc.h"
#include "Kernel/common/src/Image/RGBByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::olderForm;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

// Builds the full message of a failed process(): the error class, the signature with the creator's
// name put in, then the reason. The comparison is by whole string, so a changed space in a
// creator's signature text breaks these tests.
std::string processError(const char* classA, const char* textA) {
  return std::string("ert_Error float ") + classA +
         "::process( const eim_Image& imageA, const egp_SpatialGraph& graphA, "
         "ets_FloatVec& vecA ) const:\n" + textA;
}

// A 3D reference face: eyes (ids 0, 1) 50 apart, nose, mouth corners, chin.
egp_SpatialGraph reference() {
  // The eyes and chin lie at depth 0 and the nose at -20, so a pan shifts the nose against the
  // eyes. Without that depth a turn would only narrow the face.
  const float nodes[6][3] = {{-25, -20, 0}, {25, -20, 0}, {0, 5, -20},
                             {-18, 30, -5}, {18, 30, -5}, {0, 50, 0}};
  egp_SpatialGraph graph;
  graph.numberOfNodes(6);
  for (int32 i = 0; i < 6; ++i) {
    graph.spatialNode(i).idE = i;
    graph.position(i) = ets_Float3DVec(nodes[i][0], nodes[i][1], nodes[i][2]);
  }
  return graph;
}

// The reference's x and y scaled by sA, turned by rollA (radians) and moved
// to (cxA, cyA): the landmarks of a face in an image.
egp_SpatialGraph landmarks(float sA, float rollA, float cxA, float cyA) {
  // With sA = 1.4 the eyes, 50 apart in the reference, come to lie 70 pixels apart; around (160,
  // 120) without roll they are at (125, 92) and (195, 92).
  egp_SpatialGraph graph = reference();
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    ets_Float3DVec& p = graph.position(i);
    const float x = p.xE * sA, y = p.yE * sA;
    // Depth is dropped, as it would be in landmarks found in an image.
    p = ets_Float3DVec(cxA + std::cos(rollA) * x - std::sin(rollA) * y,
                       cyA + std::sin(rollA) * x + std::cos(rollA) * y, 0.0f);
  }
  return graph;
}

// The reference turned by panA (radians) about the vertical axis, then
// projected as landmarks() does.
egp_SpatialGraph pannedLandmarks(float sA, float panA, float cxA, float cyA) {
  egp_SpatialGraph graph = reference();
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    ets_Float3DVec& p = graph.position(i);
    // For a pan of 0.35 and a scale of 1.4 the nose moves by 1.4 * sin(0.35) * -20, about -9.6
    // pixels, while the eye distance shrinks from 70 to about 65.8. The y values do not change.
    const float x = std::cos(panA) * p.xE + std::sin(panA) * p.zE;
    p = ets_Float3DVec(cxA + sA * x, cyA + sA * p.yE, 0.0f);
  }
  return graph;
}

// A textured face turned by rollA about (cxA, cyA).
eim_ByteImage face(float rollA, float cxA, float cyA) {
  eim_ByteImage image;
  image.size(320, 240);
  for (int32 y = 0; y < 240; ++y) {
    for (int32 x = 0; x < 320; ++x) {
      // The pattern is evaluated at pixel centres. Turning the offset back by rollA makes the
      // texture follow the same rotation that landmarks() applies to the points, so equal
      // arguments give an image and landmarks that belong together.
      const double dx = x + 0.5 - cxA, dy = y + 0.5 - cyA;
      const double u = std::cos(rollA) * dx + std::sin(rollA) * dy;
      const double v = -std::sin(rollA) * dx + std::cos(rollA) * dy;
      // The amplitudes add up to 110, so the value stays between 18 and 238 and the clamp below
      // does not flatten the texture.
      const double value = 128 + 50 * std::sin(0.21 * u) * std::cos(0.17 * v) +
                           40 * std::cos(0.05 * (u * u + v * v) / 40) +
                           20 * std::sin(0.5 * u + 0.3 * v);
      image.arrPtrE[y * 320 + x] = static_cast<uint8>(std::lround(std::fmin(255, std::fmax(0, value))));
    }
  }
  return image;
}

// Cue infos written in text: one Gabor cue on the left cheek, one on the
// nose facing a little sideways, each with a patch radius of 3.
vfv_CueInfoList cues() {
  // Levels times directions is 12 for both cues, 3 x 4 and 2 x 6, with the sign of the spin left
  // out of the count. A radius of 3 gives patches of 6 x 6 = 36 values. The block offsets in the
  // tests rest on these numbers.
  return readText<vfv_CueInfoList>(
      "vfv_CueInfoList 1.00\nlist = ebs_ObjectList\n"
      "vfv_CueInfo 1.03 score=0.500 pos=(-20.00,+10.00, -5.00) "
      "surface=(-0.300,+0.000,-1.000) k=1.200 factor=0.700 sigma=6.283 radius=3.000 "
      "ang=  0.0 axp=0.000 prec=  0.0 levels=3 spin=4\n"
      "vfv_CueInfo 1.03 score=0.800 pos=( +2.00, +5.00,-20.00) "
      "surface=(+0.100,+0.000,-1.000) k=1.000 factor=0.700 sigma=6.283 radius=3.000 "
      "ang= 10.0 axp=0.000 prec=  0.0 levels=2 spin=-6\n"
      "end_of_list\n");
}

// Takes a pointer and a count so that a single block inside a longer vector can be measured.
double norm(const float* vA, int32 nA) {
  double s = 0;
  for (int32 i = 0; i < nA; ++i) s += double(vA[i]) * vA[i];
  return std::sqrt(s);
}

// Reads bA up to the size of aA, so callers compare the sizes first. If either vector is all zero
// the result is NaN, which fails the EXPECT_GT checks made on it.
double cosine(const ets_FloatVec& aA, const ets_FloatVec& bA) {
  double ab = 0;
  for (int32 i = 0; i < aA.size(); ++i) ab += double(aA.arrPtrE[i]) * bA.arrPtrE[i];
  return ab / (norm(aA.arrPtrE, aA.size()) * norm(bA.arrPtrE, bA.size()));
}

// Returns a value so that the call can initialise a fixture member. The fixture is built anew for
// each test, so vfv_init() is called repeatedly in one process.
int initialized() {
  vfv_init();
  return 1;
}

class PoseCreators : public ::testing::Test {
 protected:
  // Before the members: graphs need the registry.
  const int initialized_ = initialized();
  // Works for the three creators because they name these settings alike. What is not set here
  // keeps its default, so a test changes only the settings it is about.
  template <class C>
  C configured() const {
    C creator;
    creator.refGraphE = reference();
    creator.eyeDistanceE = 50.0f;
    creator.cueModelE = cues();
    return creator;
  }
  const eim_ByteImage face_ = face(0.0f, 160, 120);
  const egp_SpatialGraph landmarks_ = landmarks(1.4f, 0.0f, 160, 120);
};

// Repairs one fault at a time, so each new message proves both that the previous check is passed
// and which check comes next: image class, cue model, reference graph, vector map.
TEST_F(PoseCreators, ChecksRunInOrderAndNameWhatIsWrong) {
  std::vector<std::unique_ptr<vfv_CueModelFvc>> all;
  all.emplace_back(new vfv_AdvancedFvc);
  all.emplace_back(new vfv_CompactFvc);
  all.emplace_back(new vfv_PatchFvc);
  eim_RGBByteImage colour;
  colour.size(8, 8);
  for (auto& creator : all) {
    const char* name = creator->pid().nameE;
    SCOPED_TRACE(name);
    ets_FloatVec vec;
    // A marker that no failing call below may touch; it is looked at once, after the last of them.
    vec.size(1, false);
    vec.arrPtrE[0] = 4.0f;
    EXPECT_EQ(errorText([&] { creator->process(colour, landmarks_, vec); }),
              processError(name, "imageA must be eim_ByteImage"));
    EXPECT_EQ(errorText([&] { creator->process(face_, landmarks_, vec); }),
              processError(name, "cue model missing"));
    creator->cueModel(cues());
    ASSERT_NE(creator->cueModel(), nullptr);
    // A cue model of another class, a missing or wrong reference graph and
    // a vector map of another class are named, never cast.
    ebs_Object& object = *creator;
    // The compact creator holds its settings itself, while the other two are reached through
    // vfv_FrontalSettings. Going through ebs_Object lets dynamic_cast cross from the creator base
    // to that other base.
    if (auto* c = dynamic_cast<vfv_CompactFvc*>(&object)) {
      c->cueModelE = vfv_Gabor();
      EXPECT_EQ(errorText([&] { c->process(face_, landmarks_, vec); }),
                processError(name, "invalid cue model"));
      c->cueModelE = cues();
      EXPECT_EQ(errorText([&] { c->process(face_, landmarks_, vec); }),
                processError(name, "ref graph is empty, not a graph"));
      c->refGraphE = vfv_Gabor();
      EXPECT_EQ(errorText([&] { c->process(face_, landmarks_, vec); }),
                processError(name, "ref graph is vfv_Gabor, not a graph"));
      c->refGraphE = reference();
      c->eyeDistanceE = 50.0f;
      c->vectorMapE = vfv_Gabor();
    } else {
      // A cast to a reference throws when the base is absent, so a creator of an unexpected kind
      // fails the test instead of skipping its checks.
      auto& settings = dynamic_cast<vfv_FrontalSettings&>(object);
      settings.cueModelE = vfv_Gabor();
      EXPECT_EQ(errorText([&] { creator->process(face_, landmarks_, vec); }),
                processError(name, "invalid cue model"));
      settings.cueModelE = cues();
      EXPECT_EQ(errorText([&] { creator->process(face_, landmarks_, vec); }),
                processError(name, "ref graph is empty, not a graph"));
      settings.refGraphE = vfv_Gabor();
      EXPECT_EQ(errorText([&] { creator->process(face_, landmarks_, vec); }),
                processError(name, "ref graph is vfv_Gabor, not a graph"));
      settings.refGraphE = reference();
      settings.vectorMapE = vfv_Gabor();
    }
    // Everything else is valid by now. In the patch creator this error arises after the whole
    // vector has been collected, which makes it the hardest case for keeping the output unchanged.
    EXPECT_EQ(errorText([&] { creator->process(face_, landmarks_, vec); }),
              processError(name, "vector map 'vfv_Gabor' is no ets_VectorMap"));
    EXPECT_EQ(vec.size(), 1);
    EXPECT_EQ(vec.arrPtrE[0], 4.0f);
  }
}

// Reads the weights back from the norms of the four blocks, first for a frontal face, then for a
// panned one, then with the weight exponent at 0.
TEST_F(PoseCreators, AdvancedJetsComeInWeightedTwinPairs) {
  vfv_AdvancedFvc advanced = configured<vfv_AdvancedFvc>();
  ets_FloatVec vec;
  EXPECT_EQ(advanced.process(face_, landmarks_, vec), 1.0f);
  ASSERT_EQ(vec.size(), 2 * (12 + 12));
  // Blocks: cue 0 (12), its twin (12), cue 1 (12), its twin (12); each jet
  // of unit length times its weight, the weights of a pair summing to 1.
  const int32 blocks[4][2] = {{0, 12}, {12, 12}, {24, 12}, {36, 12}};
  // Sums the norms for each pair: blocks 0 and 1 belong to cue 0, blocks 2 and 3 to cue 1.
  double pair0 = 0, pair1 = 0;
  for (int32 b = 0; b < 4; ++b) {
    const double n = norm(vec.arrPtrE + blocks[b][0], blocks[b][1]);
    EXPECT_GT(n, 0.05) << b;
    (b < 2 ? pair0 : pair1) += n;
  }
  EXPECT_NEAR(pair0, 1.0, 1e-5);
  EXPECT_NEAR(pair1, 1.0, 1e-5);
  // A frontal face weighs mirrored normals alike; a panned one favours the
  // cue turned towards the camera.
  EXPECT_NEAR(norm(vec.arrPtrE, 12), 0.5, 1e-5);
  // 0.35 radians is about 20 degrees. Only the landmarks are panned; the image stays frontal,
  // which is enough because the weights follow the fitted pose and not the grey values.
  advanced.process(face_, pannedLandmarks(1.4f, 0.35f, 160, 120), vec);
  ASSERT_EQ(vec.size(), 48);
  const double w0 = norm(vec.arrPtrE, 12), w1 = norm(vec.arrPtrE + 12, 12);
  EXPECT_NEAR(w0 + w1, 1.0, 1e-5);
  // Asks for a clear departure from equal weights and leaves open which side gains.
  EXPECT_GT(std::fabs(w0 - 0.5), 0.02);

  // An exponent of 0 takes the pose out of the weights, so both halves of a pair get 0.5.
  advanced.weightExpE = 0.0f;
  advanced.process(face_, landmarks_, vec);
  for (int32 b = 0; b < 4; ++b) {
    EXPECT_NEAR(norm(vec.arrPtrE + blocks[b][0], blocks[b][1]), 0.5, 1e-5) << b;
  }

  // A cue of sigma 0 or precision 0.5 is refused.
  vfv_CueInfoList broken = cues();
  // The list hands out its elements as ebs_Object, so the cue has to be cast before a field can be
  // changed in place.
  dynamic_cast<vfv_CueInfo&>(broken.listE.object(1)).sigmaE = 0.0f;
  advanced.cueModel(broken);
  EXPECT_EQ(errorText([&] { advanced.process(face_, landmarks_, vec); }),
            "ert_Error void vfv_AdvancedFvc::getJet(....):\nsigma == 0");
  // Sigma is made valid again first; otherwise its message could hide the one about precision.
  dynamic_cast<vfv_CueInfo&>(broken.listE.object(1)).sigmaE = 6.0f;
  dynamic_cast<vfv_CueInfo&>(broken.listE.object(1)).precisionE = 0.5f;
  advanced.cueModel(broken);
  EXPECT_EQ(errorText([&] { advanced.process(face_, landmarks_, vec); }),
            "ert_Error void vfv_AdvancedFvc::getJet(....):\nprecision < 1");
}

// Turns the image and the landmarks by the same 25 degrees and expects nearly the same vector,
// since the warp should undo the roll. The limit is 0.95 and not 1 because the turned texture is
// rounded to bytes and resampled on another pixel grid.
TEST_F(PoseCreators, RollOfImageAndLandmarksTogetherIsRemoved) {
  const float roll = static_cast<float>(25 * kPi / 180);
  const eim_ByteImage turned = face(roll, 160, 120);
  const egp_SpatialGraph turnedMarks = landmarks(1.4f, roll, 160, 120);
  vfv_AdvancedFvc advanced = configured<vfv_AdvancedFvc>();
  vfv_PatchFvc patch = configured<vfv_PatchFvc>();
  // The casts give the braced list a single element type; two unrelated pointer types would not
  // compile here.
  for (const vfv_CueModelFvc* creator :
       {static_cast<const vfv_CueModelFvc*>(&advanced),
        static_cast<const vfv_CueModelFvc*>(&patch)}) {
    SCOPED_TRACE(creator->pid().nameE);
    ets_FloatVec upright, rolled;
    creator->process(face_, landmarks_, upright);
    creator->process(turned, turnedMarks, rolled);
    // The sizes must agree before cosine() walks both vectors with one index.
    ASSERT_EQ(upright.size(), rolled.size());
    ASSERT_GT(upright.size(), 0);
    EXPECT_GT(cosine(upright, rolled), 0.95);
  }
}

TEST_F(PoseCreators, CompactShrinksWeighsAndReadsItsOlderForm) {
  vfv_CompactFvc compact = configured<vfv_CompactFvc>();
  // The factor is a whole number of at least 1, with ties going to the even side: 1.5 and 2.5 both
  // give 2, while 0.3 is raised to 1.
  EXPECT_EQ(compact.shrinkFactor(1.5f), 2);
  EXPECT_EQ(compact.shrinkFactor(2.5f), 2);
  EXPECT_EQ(compact.shrinkFactor(2.6f), 3);
  EXPECT_EQ(compact.shrinkFactor(0.3f), 1);
  compact.scaleMarginE = 1.0f;
  // The margin lowers the factor: 2.6 gave 3 without it and gives 2 with a margin of 1.
  EXPECT_EQ(compact.shrinkFactor(2.6f), 2);
  // Back to 0, because the shrinking and stored-form checks further down use this same object.
  compact.scaleMarginE = 0.0f;

  // Defaults: max depth angle 0 and weight influence 1 weigh every jet 0.
  ets_FloatVec vec;
  EXPECT_EQ(compact.process(face_, landmarks_, vec), 1.0f);
  // A weight of 0 blanks the values but keeps the layout, so the size is still one block of 12 per
  // cue.
  ASSERT_EQ(vec.size(), 12 + 12);
  EXPECT_EQ(norm(vec.arrPtrE, vec.size()), 0.0);
  // Without weighting every jet has unit length.
  compact.weightInfluenceE = 0.0f;
  compact.process(face_, landmarks_, vec);
  EXPECT_NEAR(norm(vec.arrPtrE, 12), 1.0, 1e-5);
  EXPECT_NEAR(norm(vec.arrPtrE + 12, 12), 1.0, 1e-5);
  // Symmetric: each cue's jet, then its twin's.
  EXPECT_EQ(compact.vecSize(0), 12);
  compact.symmetricE = true;
  EXPECT_EQ(compact.vecSize(0), 24);
  EXPECT_EQ(compact.vecSize(1), 24);
  compact.process(face_, landmarks_, vec);
  ASSERT_EQ(vec.size(), 48);
  for (int32 b = 0; b < 4; ++b) EXPECT_NEAR(norm(vec.arrPtrE + 12 * b, 12), 1.0, 1e-5) << b;
  // A larger face is shrunk by a whole factor and gives similar jets.
  compact.symmetricE = false;
  // Doubles the small face by repeating each pixel in a 2 x 2 block, so both images show the same
  // content at different sizes.
  const eim_ByteImage big = [] {
    eim_ByteImage image;
    image.size(640, 480);
    const eim_ByteImage small = face(0.0f, 160, 120);
    for (int32 y = 0; y < 480; ++y) {
      for (int32 x = 0; x < 640; ++x) image.arrPtrE[y * 640 + x] = small.arrPtrE[(y / 2) * 320 + x / 2];
    }
    return image;
  }();
  ets_FloatVec small, shrunk;
  compact.eyeDistanceE = 35.0f;  // the landmarks' scale 1.4 x 50 / 35 = 2
  compact.process(face_, landmarks_, small);
  // Landmarks and centre are doubled with the image. The eyes are 140 pixels apart here, a scale
  // of 140 / 35 = 4 against 70 / 35 = 2 for the small face.
  compact.process(big, landmarks(2.8f, 0.0f, 320, 240), shrunk);
  ASSERT_EQ(small.size(), shrunk.size());
  EXPECT_GT(cosine(small, shrunk), 0.9);

  // A face far larger than the model shrinks by a factor beyond the image:
  // nothing is left to sample, every value is 0.
  vfv_CompactFvc tiny = compact;
  // One level and two directions make a vector of two values. The weight influence is still 0 from
  // the copied settings, so zeros in the result come from the sampling and not from the weights.
  vfv_CueInfo sharp;
  sharp.kE = 3.0f;
  sharp.factorE = 1.0f;
  sharp.sigmaE = 6.0f;
  sharp.levelsE = 1;
  sharp.spinE = 2;
  vfv_CueInfoList sharpCues;
  sharpCues.listE.add(sharp);
  tiny.cueModelE = sharpCues;
  // The eyes are 70 pixels apart, and 70 / 0.0014 = 50,000, far more than the image's 320 x 240
  // pixels.
  tiny.eyeDistanceE = 0.0014f;  // a shrink factor of about 50,000
  ets_FloatVec nothing;
  tiny.process(face_, landmarks_, nothing);
  EXPECT_EQ(nothing.size(), 2);
  EXPECT_EQ(norm(nothing.arrPtrE, nothing.size()), 0.0);
  // Unshrunk, cues spread far beyond any face would copy a region of
  // millions of padding pixels: refused, the output left as it was.
  vfv_CueInfoList spread;
  // The two cues differ by 3000 model units in x and in y. At 2 pixels per unit that spans 6000 x
  // 6000, or 36 million pixels.
  for (float at : {-1500.0f, 1500.0f}) {
    vfv_CueInfo far = cues().cueInfo(0);
    far.positionE = ets_Float3DVec(at, at, 0.0f);
    spread.listE.add(far);
  }
  vfv_CompactFvc wide = compact;
  wide.cueModelE = spread;
  wide.scaleMarginE = 10.0f;
  // Starts with two values so that a cleared or resized output would show after the throw.
  ets_FloatVec kept = nothing;
  EXPECT_THROW(wide.process(face_, landmarks_, kept), ert_RangeError);
  EXPECT_EQ(kept.size(), 2);

  // Stored forms; a 1.00 stream keeps the weight influence it finds.
  const std::string stored = text(compact);
  EXPECT_NE(stored.find("vfv_CompactFvc 1.01\nref graph =         ebs_ObjectRef to "),
            std::string::npos);
  EXPECT_NE(stored.find("\nscale margin =      0\ncue model =         ebs_ObjectRef to "
                        "vfv_CueInfoList"),
            std::string::npos);
  EXPECT_NE(stored.find("\nsymmetric =         false\nhist equalization = false\n"
                        "max depth angle =   0\nweight influence =  0\n"
                        "vector map =        ebs_ObjectRef to NULL"),
            std::string::npos)
      << stored;
  // The comparison is made on the text form for both kinds, so a value lost in the binary stream
  // shows up as well.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(compact, kind)), stored);
  }
  // Derives the older form from the current text by changing the version and taking out the one
  // line that 1.00 does not have.
  const std::string old = olderForm(stored, "1.01", "1.00", {"weight influence =  0\n"});
  vfv_CompactFvc target;
  // 0.25 differs from the default 1 and from the stored 0, so finding it afterwards shows that the
  // reader left the member alone. The eye distance of 35 shows that the rest was read.
  target.weightInfluenceE = 0.25f;
  kernel_testing::ByteInStream in(old, esm_IO_ASCII);
  target.read(in);
  EXPECT_EQ(target.weightInfluenceE, 0.25f);
  EXPECT_EQ(target.eyeDistanceE, 35.0f);
}

// Tests getData() on its own first, with an identity fit and map so that the cue's position is its
// place in the image, and then the whole creator.
TEST_F(PoseCreators, PatchSidesMirroringAndRadii) {
  vfv_PatchFvc patch = configured<vfv_PatchFvc>();
  ets_Float3DAlt fit;
  fit.setIdentity();
  ets_Float2DAlt identity;
  identity.setIdentity();
  vfv_CueInfo info;
  info.positionE = ets_Float3DVec(100, 80, 0);
  info.spinE = 1;
  ets_FloatVec data;
  // The side is 2 radius rounded, ties to even: 2.5 becomes 2, 3.5 becomes 4, and 5 stays 5.
  const std::pair<float, int32> sides[] = {{1.0f, 2}, {1.25f, 2}, {1.75f, 4}, {2.5f, 5}};
  for (const auto& side : sides) {
    info.radiusE = side.first;
    patch.getData(info, face_, fit, identity, data);
    EXPECT_EQ(data.size(), side.second * side.second) << side.first;
    EXPECT_NEAR(norm(data.arrPtrE, data.size()), 1.0, 1e-5);
  }
  info.radiusE = 0.5f;
  EXPECT_EQ(errorText([&] { patch.getData(info, face_, fit, identity, data); }),
            "ert_Error void vfv_PatchFvc::getData(....):\nradius < 1");
  // A negative spin mirrors the patch left to right.
  info.radiusE = 3.0f;
  ets_FloatVec mirrored;
  patch.getData(info, face_, fit, identity, data);
  info.spinE = -1;
  patch.getData(info, face_, fit, identity, mirrored);
  ASSERT_EQ(data.size(), 36);
  // Column c of the mirrored patch must hold column 5 - c of the plain one. Exact equality is
  // possible because the mirroring reorders finished byte pixels before they are normalised.
  for (int32 r = 0; r < 6; ++r) {
    for (int32 c = 0; c < 6; ++c) {
      ASSERT_EQ(mirrored.arrPtrE[r * 6 + c], data.arrPtrE[r * 6 + 5 - c]) << r << " " << c;
    }
  }
  // A uniform patch gives zeros.
  eim_ByteImage grey;
  // Large enough for the 6 x 6 patch around (100, 80) to lie well inside, so no padding disturbs
  // the uniform grey.
  grey.size(200, 200);
  grey.init(99);
  patch.getData(info, grey, fit, identity, data);
  EXPECT_EQ(norm(data.arrPtrE, data.size()), 0.0);

  // The whole creator: patch vectors in twin pairs, 2 x 2 x 36 values.
  ets_FloatVec vec;
  EXPECT_EQ(patch.process(face_, landmarks_, vec), 1.0f);
  EXPECT_EQ(vec.size(), 4 * 36);
  patch.weightExpE = 0.0f;
  patch.process(face_, landmarks_, vec);
  // Each patch has unit length, so with equal weights the norm of every block of 36 is 0.5.
  for (int32 b = 0; b < 4; ++b) EXPECT_NEAR(norm(vec.arrPtrE + 36 * b, 36), 0.5, 1e-5) << b;
  // Follows the cue model's count: cue 1 has 2 x 6 = 12, doubled for the twin.
  EXPECT_EQ(patch.vecSize(1), 24);
  // Cues of differing radii are refused before any patch is cut.
  vfv_CueInfoList mixed = cues();
  // 3.0001 would round to the same side of 6 pixels; it is refused because the radii themselves
  // are compared, not the sides.
  dynamic_cast<vfv_CueInfo&>(mixed.listE.object(1)).radiusE = 3.0001f;
  patch.cueModel(mixed);
  vec.size(1, false);
  vec.arrPtrE[0] = 7.0f;
  EXPECT_EQ(errorText([&] { patch.process(face_, landmarks_, vec); }),
            processError("vfv_PatchFvc", "radius mismatch"));
  EXPECT_EQ(vec.size(), 1);
  EXPECT_EQ(vec.arrPtrE[0], 7.0f);
  // A model without cues gives an empty vector.
  patch.cueModel(vfv_CueInfoList());
  // The vector still holds the marker 7, so a size of 0 shows that the empty result really
  // replaced it.
  patch.process(face_, landmarks_, vec);
  EXPECT_EQ(vec.size(), 0);
}

// Pins the labels, their padding and their order in the text form, then checks round trips and
// assignment through the base class.
TEST_F(PoseCreators, StoredFormsOfTheFrontalCreators) {
  vfv_AdvancedFvc advanced = configured<vfv_AdvancedFvc>();
  advanced.borderE = 4.0f;
  const std::string stored = text(advanced);
  EXPECT_NE(stored.find("vfv_AdvancedFvc 1.00\nref graph =               ebs_ObjectRef to "
                        "egp_SpatialGraph"),
            std::string::npos);
  EXPECT_NE(stored.find("\neye distance =            50\nborder =                  4\n"
                        "cue model =               ebs_ObjectRef to vfv_CueInfoList"),
            std::string::npos);
  // These lines hold settings the test never touched, so they pin the defaults as well as the
  // format.
  EXPECT_NE(stored.find("\nhist equalization =       true\nmax gabor depth angle =   200\n"
                        "weight exp =              1\nvector map =              "
                        "ebs_ObjectRef to NULL"),
            std::string::npos)
      << stored;
  vfv_PatchFvc patch = configured<vfv_PatchFvc>();
  patch.maxDepthAngleE = 60.0f;
  const std::string patchStored = text(patch);
  // Values start after 20 characters here and after 26 in the advanced creator, whose longest
  // label needs the room.
  EXPECT_NE(patchStored.find("\nmax depth angle =   60\nweight exp =        1\n"),
            std::string::npos)
      << patchStored;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(advanced, kind)), stored);
    EXPECT_EQ(text(roundTrip(patch, kind)), patchStored);
  }
  // Assignment through the cue-model creator base, and its refusal.
  vfv_AdvancedFvc copy;
  // Assigning through the base must reach the operator of the actual class; a plain base
  // assignment would lose the settings and the texts would differ.
  static_cast<vfv_CueModelFvc&>(copy) = static_cast<const vfv_CueModelFvc&>(advanced);
  EXPECT_EQ(text(copy), stored);
  EXPECT_EQ(errorText([&] {
              // Same base but another class: the target refuses the source and names both classes
              // in the message.
              static_cast<vfv_CueModelFvc&>(copy) = static_cast<const vfv_CueModelFvc&>(patch);
            }),
            "ert_Error ebs_Object& vfv_AdvancedFvc::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vfv_PatchFvc&' into 'vfv_AdvancedFvc&'");
}

}  // namespace
