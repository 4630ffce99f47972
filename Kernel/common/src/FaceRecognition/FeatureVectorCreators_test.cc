/*
 * Runs the feature vector creators and the array that joins them on synthetic faces, and compares
 * vectors, confidences, error texts and stored forms with values worked out here. faceGraph()
 * makes a reference graph, placed() turns a copy of it into landmarks in an image, and process()
 * fills a vector from image and landmarks. The storage tests write a creator as text or binary,
 * read it back, and also read texts cut down to an earlier version number. The fixture registers
 * the classes before each test and supplies a textured image that is the same in every run.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/common/src/FaceRecognition/DirectFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreatorArr.h"
#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/FaceRecognition/GaborFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/GradPhaseFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/HighResFeatureVectorCreator.h"
#include "Kernel/common/src/Image/FloatImage.h"
#include "Kernel/common/src/SdkPlugins/SdkCueRelator.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Tensor/Alt.h"
#include "gtest/gtest.h"

// A creator of a fixed length and confidence, in a table of its own.
#define E06_CLASS_LIST(CLASS, ROW) \
  CLASS(e06_FIXED_FVC_ID, e06_FixedFvc, vcv_FeatureVectorCreator)
// Stands before the class because e06_FIXED_FVC_ID is a template argument of its base.
EBS_DECLARE_CLASS_MODULE(e06, 6 << 12, E06_CLASS_LIST);

// Ignores image and landmarks, so a test of the array knows each float and the confidence this
// member contributes beforehand.
class e06_FixedFvc
    : public ebs_Stored<e06_FixedFvc, e06_FIXED_FVC_ID, vcv_FeatureVectorCreator> {
 public:
  // Length 0 is valid and gives an empty vector; the nested array test uses it as a member that
  // must not count.
  int32 lengthE = 0;
  float confidenceE = 1.0f;

  e06_FixedFvc() {}
  e06_FixedFvc(int32 lengthA, float confidenceA)
      : lengthE(lengthA), confidenceE(confidenceA) {}
  using ebs_Stored::operator=;
  // The cast selects the ebs_Object overload brought in by the using declaration. Without it the
  // argument would match this very operator best, and the call would recurse without end.
  vcv_FeatureVectorCreator& operator=(const vcv_FeatureVectorCreator& creatorA) override {
    operator=(static_cast<const ebs_Object&>(creatorA));
    return *this;
  }
  using vcv_FeatureVectorCreator::process;
  // Values 1, 2, 3, ...
  float process(const eim_Image&, const egp_SpatialGraph&,
                ets_FloatVec& vecA) const override {
    vecA.size(lengthE, false);
    // Length 3 gives 1, 2, 3. Since the values restart at 1 for each creator, the seams between
    // members show in a joined vector.
    for (int32 i = 0; i < lengthE; ++i) vecA.arrPtrE[i] = float(i + 1);
    return confidenceE;
  }
  // Field names and their order have to agree with readData(), or a stored object cannot be read
  // back.
  esm_OutStream& writeData(esm_OutStream& outA) const {
    esm_writeField(outA, "length", lengthE);
    return esm_writeField(outA, "confidence", confidenceE);
  }
  // Reads in the order writeData() writes: length first, then confidence.
  esm_InStream& readData(esm_InStream& inA) {
    esm_readField(inA, "length", lengthE);
    return esm_readField(inA, "confidence", confidenceE);
  }
};

EBS_DEFINE_CLASS_MODULE(e06, E06_CLASS_LIST);

// SetUp() calls this before each test in the same process, so both registrations have to stand
// being repeated.
void e06_init() {
  vfr_init();
  e06_classRegistryInit();
}

namespace {

using kernel_testing::errorText;
using kernel_testing::olderForm;
using kernel_testing::readText;
using kernel_testing::roundTrip;
using kernel_testing::text;

const double kPi = 3.14159265358979323846;

// The tests compare whole error texts, so spaces and the closing line break count. A caller
// appends the message that stands on the line after the signature.
std::string processSignature(const char* classA) {
  return std::string("ert_Error void ") + classA +
         "::process( const eim_Image& imageA, const egp_SpatialGraph& graphA, "
         "ets_FloatVec& vecA ) const:\n";
}

// Copies into a std::vector so that EXPECT_EQ compares length and elements together and prints
// both sides on a mismatch. It also keeps a snapshot when the source is overwritten later.
std::vector<float> values(const ets_FloatVec& vA) {
  return std::vector<float>(vA.arrPtrE, vA.arrPtrE + vA.size());
}

// Sums in double to keep rounding well below the tolerances used here. The vector must not be
// empty: 0.0 / 0 would be NaN.
double mean(const ets_FloatVec& vA) {
  double s = 0;
  for (int32 i = 0; i < vA.size(); ++i) s += vA.arrPtrE[i];
  return s / vA.size();
}

// The cast makes each product a double before it is added. An empty vector has norm 0.
double norm(const ets_FloatVec& vA) {
  double s = 0;
  for (int32 i = 0; i < vA.size(); ++i) s += double(vA.arrPtrE[i]) * vA.arrPtrE[i];
  return std::sqrt(s);
}

// A reference face graph of nodesA nodes about the origin: the eyes (ids 0
// and 1) 50 apart, the others on a grid of ids 2, 3, ... below them. Node i
// gets group bit 3 when i < selectedA, bit 12 for i < patchesA.
egp_SpatialGraph faceGraph(int32 nodesA, int32 selectedA = 0, int32 patchesA = 0) {
  egp_SpatialGraph graph;
  graph.numberOfNodes(nodesA);
  for (int32 i = 0; i < nodesA; ++i) {
    // Holds for the two eyes; for later nodes both coordinates are replaced just below.
    float x = i == 0 ? -25.0f : 25.0f, y = -20.0f;
    if (i >= 2) {
      // Integer division and remainder give rows of six. Node 9 has i - 2 = 7, so column 1 and row
      // 1, which is x = -24, y = 2.
      x = -40.0f + 16.0f * float((i - 2) % 6);
      y = -8.0f + 10.0f * float((i - 2) / 6);
    }
    // The id equals the index, so ids 0 and 1 mark the eyes and a test can address a node by
    // either.
    graph.spatialNode(i).idE = i;
    graph.spatialNode(i).positionE = ets_Float3DVec(x, y, 0.0f);
    uint32 bits = 0;
    // Both groups start at node 0, so a node may carry both bits, and a selected part of a vector
    // is a prefix of the full one. faceGraph(24, 20) marks nodes 0 to 19 and leaves 20 to 23
    // without bit 3.
    if (i < selectedA) bits |= 1u << 3;
    if (i < patchesA) bits |= 1u << 12;
    graph.groupBF(i, ebs_BitField(bits));
  }
  return graph;
}

// graphA scaled by sA and moved to (xA, yA): the landmarks in an image.
egp_SpatialGraph placed(const egp_SpatialGraph& graphA, float sA, float xA, float yA) {
  // Works on a copy, because callers go on using graphA as the reference.
  egp_SpatialGraph g = graphA;
  // Scaling comes before moving, while the graph still lies about the origin. With sA = 1.2 and xA
  // = 100 the left eye goes from -25 to -30 and then to 70; in the other order it would land at
  // 90.
  g.scale(sA, ets_Float3DVec(0, 0, 0), ebs_BitField(0xFFFFFFFFu));
  g.move(ets_Float3DVec(xA, yA, 0), ebs_BitField(0xFFFFFFFFu));
  return g;
}

// A textured face: smooth waves and a little deterministic noise.
eim_ByteImage texture(int32 wA, int32 hA) {
  eim_ByteImage image;
  image.size(wA, hA);
  // A fixed start value makes the noise, and so every expected result, the same on each run.
  uint32 x = 12345;
  for (int32 v = 0; v < hA; ++v) {
    for (int32 u = 0; u < wA; ++u) {
      // The product is meant to wrap; for uint32 that is well defined, modulo 2^32.
      x = x * 1103515245u + 12345u;
      // The waves span 28 to 228 and the noise adds 0 to 16, so the sum stays between 28 and 244.
      const double s = 128 + 60 * std::sin(u * 0.31 + v * 0.07) +
                       40 * std::cos(v * 0.23 - u * 0.05) + double((x >> 16) % 17);
      // Clamping precedes the cast because converting a double outside the range of uint8 is
      // undefined. With the present amplitudes neither bound is reached, but larger ones would
      // need it.
      image.arrPtrE[v * wA + u] = static_cast<uint8>(std::min(255.0, std::max(0.0, s)));
    }
  }
  return image;
}

// Gives a bank in the compact form of levels and directions, which jet mirroring and the gradient
// phase creator insist on. It counts levelsA * directionsA kernels, so bank(5, 8) has 40.
egc_GaborParam bank(int32 levelsA, int32 directionsA) {
  egc_GaborParam p;
  p.create(levelsA, directionsA, kPi / 2, 1.0 / std::sqrt(2.0), 2 * kPi, 2);
  return p;
}

// GoogleTest builds a new fixture object for each test, so no test sees a change made by another.
class FeatureVectorCreators : public ::testing::Test {
 protected:
  void SetUp() override { e06_init(); }
  const eim_ByteImage face_ = texture(200, 200);
};

// ---- What the creators share

// One creator of each kind that works on face_ with faceGraph(40).
std::vector<std::unique_ptr<vfr_FeatureVectorCreator>> everyCreator(
    const egp_SpatialGraph& refA) {
  // Held by base pointer so that one loop can drive all four kinds; the settings below are those
  // without which a kind would refuse or return an empty vector.
  std::vector<std::unique_ptr<vfr_FeatureVectorCreator>> all;
  auto direct = std::make_unique<vfr_DirectFeatureVectorCreator>();
  direct->refGraphE = refA;
  auto gabor = std::make_unique<vfr_GaborFeatureVectorCreator>();
  gabor->refGraphE = refA;
  gabor->gaborParamE = bank(2, 4);
  auto grad = std::make_unique<vfr_GradPhaseFeatureVectorCreator>();
  grad->refGraphE = refA;
  grad->gaborParamE = bank(2, 4);
  // Must not be 0: without displacements this creator returns an empty vector, and the caller
  // expects a non-empty one.
  grad->displacementsE = 3;
  grad->radiusE = 0.5f;
  auto high = std::make_unique<vfr_HighResFeatureVectorCreator>();
  high->refGraphE = refA;
  // -1 takes every node. The default is bit 12, which no node of a graph made by faceGraph(n)
  // carries, so the vector would have no patches.
  high->patchBitE = -1;
  all.push_back(std::move(direct));
  all.push_back(std::move(gabor));
  all.push_back(std::move(grad));
  all.push_back(std::move(high));
  return all;
}

// Each creator is given a wrong image and three unusable references in turn. All four calls must
// fail before touching the output, and a good reference must then work on the same object, so a
// refused call leaves the creator usable.
TEST_F(FeatureVectorCreators, BadImageOrReferenceFailsBeforeTheOutputChanges) {
  const egp_SpatialGraph ref = faceGraph(20);
  const egp_SpatialGraph landmarks = placed(ref, 1.2f, 100, 90);
  egp_SpatialGraph noEyes = ref;
  // Only the id changes, the position stays: the eyes are found by id, so without id 1 the
  // reference counts as having none.
  noEyes.spatialNode(1).idE = 99;
  egp_SpatialGraph sameEyes = ref;
  // Both ids are present here, but the distance between the eyes is 0, which gets a message of its
  // own.
  sameEyes.spatialNode(1).positionE = sameEyes.spatialNode(0).positionE;
  eim_FloatImage floatFace;
  floatFace.size(200, 200);
  for (auto& creator : everyCreator(ref)) {
    const char* name = creator->pid().nameE;
    SCOPED_TRACE(name);
    const std::string sig = processSignature(name);
    ets_FloatVec vec;
    // One known value serves as a marker; a call that resized or wrote the vector before failing
    // would destroy it.
    vec.size(1, false);
    vec.arrPtrE[0] = 7.0f;
    EXPECT_EQ(errorText([&] { creator->process(floatFace, landmarks, vec); }),
              sig + "imageA must be eim_ByteImage");
    // refGraphE is set through the concrete class, so the lambda tries all four. For a given
    // creator one cast succeeds and the others yield null.
    auto refOf = [&](const ebs_ObjectRef& refA) {
      if (auto* c = dynamic_cast<vfr_DirectFeatureVectorCreator*>(creator.get())) c->refGraphE = refA;
      if (auto* c = dynamic_cast<vfr_GaborFeatureVectorCreator*>(creator.get())) c->refGraphE = refA;
      if (auto* c = dynamic_cast<vfr_GradPhaseFeatureVectorCreator*>(creator.get())) c->refGraphE = refA;
      if (auto* c = dynamic_cast<vfr_HighResFeatureVectorCreator*>(creator.get())) c->refGraphE = refA;
    };
    refOf(noEyes);
    EXPECT_EQ(errorText([&] { creator->process(face_, landmarks, vec); }),
              sig + "reference graph has no eye nodes");
    refOf(sameEyes);
    EXPECT_EQ(errorText([&] { creator->process(face_, landmarks, vec); }),
              sig + "reference graph's eye nodes coincide");
    refOf(ebs_ObjectRef());
    EXPECT_EQ(errorText([&] { creator->process(face_, landmarks, vec); }),
              sig + "ref graph is empty, not a spatial graph");
    // Checked after all four refused calls, so a single early write in any of them shows here.
    EXPECT_EQ(values(vec), std::vector<float>{7.0f});
    // With a good reference the two-argument form gives the same vector.
    refOf(ref);
    const float confidence = creator->process(face_, landmarks, vec);
    EXPECT_GT(vec.size(), 0);
    EXPECT_GT(confidence, 0.0f);
    EXPECT_EQ(values(creator->process(face_, landmarks)), values(vec));
  }
}

// Covers assignment across classes, equality, block sizes and the class check on stored
// references. An assignment between different creator classes must fail even when both sides are
// seen through their base.
TEST_F(FeatureVectorCreators, AssignmentComparisonBlockSizesAndStoredReferences) {
  vfr_DirectFeatureVectorCreator direct;
  vfr_GaborFeatureVectorCreator gabor;
  gabor.gaborParamE = bank(5, 8);
  EXPECT_EQ(errorText([&] { direct = static_cast<const ebs_Object&>(gabor); }),
            "ert_Error ebs_Object& vfr_DirectFeatureVectorCreator::operator=( const "
            "ebs_Object& objectA ) : cannot convert class "
            "'vfr_GaborFeatureVectorCreator&' into 'vfr_DirectFeatureVectorCreator&'");
  // Through either base's typed assignment too.
  EXPECT_EQ(errorText([&] {
              // With both sides cast to the base, the typed assignment is called virtually. The
              // expected text names the ebs_Object operator, so the typed form has to end up in
              // the same class check.
              static_cast<vfr_FeatureVectorCreator&>(direct) =
                  static_cast<const vfr_FeatureVectorCreator&>(gabor);
            }),
            "ert_Error ebs_Object& vfr_DirectFeatureVectorCreator::operator=( const "
            "ebs_Object& objectA ) : cannot convert class "
            "'vfr_GaborFeatureVectorCreator&' into 'vfr_DirectFeatureVectorCreator&'");
  vfr_HighResFeatureVectorCreator high;
  vfr_FeatureVectorCreatorArr arr;
  vfr_GradPhaseFeatureVectorCreator grad;
  grad.gaborParamE = bank(3, 4);
  // Equality does not look at class or fields among creators: two different kinds compare equal,
  // while an object that is no creator does not.
  EXPECT_TRUE(direct == gabor);
  EXPECT_TRUE(high == arr);
  EXPECT_FALSE(direct == ets_FloatAlt());
  // -1 is the answer of the creators whose vector has no fixed block length.
  EXPECT_EQ(direct.blockSize(), -1);
  EXPECT_EQ(high.blockSize(), -1);
  EXPECT_EQ(arr.blockSize(), -1);
  // Block size is levels times directions: 5 * 8 = 40 here, and 3 * 4 = 12 for the gradient phase,
  // whatever its displacements are.
  EXPECT_EQ(gabor.blockSize(), 40);
  EXPECT_EQ(grad.blockSize(), 12);

  // Assignment clones the references and copies every field.
  direct.refGraphE = faceGraph(4);
  direct.imageWidthE = 64;
  direct.separateSymmetricHalvesE = true;
  // The cast selects construction from a general object instead of the ordinary copy constructor.
  vfr_DirectFeatureVectorCreator copy(static_cast<const ebs_Object&>(direct));
  // Different pointers show that the graph was cloned, and equal texts show that its content and
  // the other fields came along.
  EXPECT_NE(copy.refGraphE.get(), direct.refGraphE.get());
  EXPECT_EQ(text(copy), text(direct));

  // A reference graph or vector map of another class is refused on read,
  // and the target keeps its fields.
  vfr_DirectFeatureVectorCreator wrongMap;
  // The field accepts any object when set in code, and writing does not check it either; the class
  // is checked on reading.
  wrongMap.vectorMapE = faceGraph(2);
  vfr_GaborFeatureVectorCreator wrongRef;
  wrongRef.refGraphE = ets_FloatAlt();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    vfr_DirectFeatureVectorCreator target;
    // 9 differs from the default 128 that the stored text holds, so a partly applied read would be
    // noticed.
    target.imageWidthE = 9;
    const std::string mapError = errorText([&] {
      kernel_testing::ByteInStream in(text(wrongMap, kind), kind);
      target.read(in);
    });
    // Searches for the message instead of comparing the whole text, so the error may carry more
    // around it.
    EXPECT_NE(mapError.find("esm_InStream& vfr_DirectFeatureVectorCreator::read( "
                            "esm_InStream& inA ): the vector map is a "
                            "egp_SpatialGraph, not a vector map"),
              std::string::npos)
        << mapError;
    EXPECT_EQ(target.imageWidthE, 9);
    EXPECT_NE(errorText([&] { readText<vfr_GaborFeatureVectorCreator>(text(wrongRef, kind), kind); })
                  .find("the ref graph is a ets_FloatAlt, not a spatial graph"),
              std::string::npos);
  }
}

// ---- Direct pixels

TEST_F(FeatureVectorCreators, DirectPixelsAreTheNormalisedWorkImage) {
  const egp_SpatialGraph ref = faceGraph(8);
  const egp_SpatialGraph landmarks = placed(ref, 0.7f, 100, 100);
  vfr_DirectFeatureVectorCreator direct;
  direct.refGraphE = ref;
  ets_FloatVec vec;
  EXPECT_EQ(direct.process(face_, landmarks, vec), 1.0f);
  // The default work image is 128 wide and square: 128 * 128 = 16384 values.
  ASSERT_EQ(vec.size(), 16384);
  EXPECT_NEAR(mean(vec), 0.0, 1e-6);
  EXPECT_NEAR(norm(vec), 1.0, 1e-5);

  // An odd width is allowed while the halves are not separated: 127 * 127 = 16129.
  direct.imageWidthE = 127;
  direct.normalizeLandmarksE = true;  // elastic alignment: same sizes
  EXPECT_EQ(direct.process(face_, landmarks, vec), 1.0f);
  EXPECT_EQ(vec.size(), 16129);
  // The width is still 127 here, and it cannot be split into two equal halves.
  direct.separateSymmetricHalvesE = true;
  EXPECT_EQ(errorText([&] { direct.process(face_, landmarks, vec); }),
            processSignature("vfr_DirectFeatureVectorCreator") +
                "width of working image (imageWidthE) must be even");

  // A uniform grey face: a zero vector that normalising leaves at zero.
  eim_ByteImage grey;
  grey.size(200, 200);
  grey.init(90);
  // Even again, so the halves flag may stay set; 32 * 32 = 1024 values.
  direct.imageWidthE = 32;
  // Subtracting the mean leaves only zeros and thus a norm of 0. The exact comparison with zeros
  // fails on any NaN from a division by that norm.
  direct.process(grey, landmarks, vec);
  EXPECT_EQ(values(vec), std::vector<float>(1024, 0.0f));
}

// The direct vector without the final normalisation, against the work
// image's grey values laid out and centred as the first loops did (the
// mean taken by the vector's own sum): the same floats, both layouts.
TEST_F(FeatureVectorCreators, DirectValuesMatchThePlainLoops) {
  const egp_SpatialGraph ref = faceGraph(8);
  for (float scale : {0.7f, 1.3f}) {
    const egp_SpatialGraph landmarks = placed(ref, scale, 90, 110);
    for (bool halves : {false, true}) {
      vfr_DirectFeatureVectorCreator direct;
      direct.refGraphE = ref;
      direct.normalizeVectorE = false;
      direct.separateSymmetricHalvesE = halves;
      ets_FloatVec vec;
      direct.process(face_, landmarks, vec);
      // Repeats the alignment by hand: start() yields the image to sample from, center() sets the
      // middle of the work image, and alignAffine() then fills imageE, so the order matters.
      vfr_FaceNorm norm;
      const eim_ByteImage& image =
          norm.start("", face_, direct.refGraphE, direct.eyeDistanceE);
      const int32 w = direct.imageWidthE;
      norm.center(static_cast<float>(w / 2), static_cast<float>(w / 2));
      norm.alignAffine(image, landmarks, w, w, false);
      const uint8* p = norm.imageE.arrPtrE;
      ets_FloatVec expected;
      expected.size(w * w, false);
      float* out = expected.arrPtrE;
      if (!halves) {
        for (int32 i = 0; i < w * w; ++i) out[i] = p[i];
      } else {
        // The left half of each row comes first, read left to right. The right halves follow as a
        // second block, read from the outer edge inwards, so mirrored pixels stand at the same
        // offset in both. With w = 128, entry 0 is row 0, column 0, and entry 8192 is row 0,
        // column 127.
        for (int32 y = 0; y < w; ++y) {
          for (int32 x = 0; x < w / 2; ++x) *out++ = p[y * w + x];
        }
        for (int32 y = 0; y < w; ++y) {
          for (int32 x = w - 1; x >= w / 2; --x) *out++ = p[y * w + x];
        }
      }
      // Taken once before the loop; a mean computed while subtracting would shift with each
      // element.
      const float mean = expected.mean();
      for (int32 i = 0; i < expected.size(); ++i) expected.arrPtrE[i] -= mean;
      // Compares exactly, not within a tolerance, so even a different order of summing the mean in
      // the creator can make this fail.
      EXPECT_EQ(values(vec), values(expected)) << scale << " " << halves;
    }
  }
}

TEST_F(FeatureVectorCreators, DirectHalvesOfASymmetricFaceAreEqual) {
  // The reference centred on (32, 32) lies exactly on the landmarks, so the
  // work image is the input image: symmetric about the column axis 31.5.
  egp_SpatialGraph ref;
  ref.numberOfNodes(4);
  // The eyes are 40 apart, equal to eyeDistanceE below, so the alignment neither scales nor
  // rotates.
  const float pos[4][2] = {{-20, -10}, {20, -10}, {0, 2}, {0, 18}};
  for (int32 i = 0; i < 4; ++i) {
    ref.spatialNode(i).idE = i;
    ref.spatialNode(i).positionE = ets_Float3DVec(pos[i][0], pos[i][1], 0);
  }
  const egp_SpatialGraph landmarks = placed(ref, 1.0f, 32, 32);
  eim_ByteImage face;
  face.size(64, 64);
  for (int32 v = 0; v < 64; ++v) {
    for (int32 u = 0; u < 32; ++u) {
      const uint8 value = static_cast<uint8>((u * 7 + v * v) % 251);
      face.arrPtrE[v * 64 + u] = value;
      // Column 63 - u gets the value of column u, for example 63 that of 0 and 32 that of 31.
      face.arrPtrE[v * 64 + 63 - u] = value;
    }
  }
  vfr_DirectFeatureVectorCreator direct;
  direct.refGraphE = ref;
  direct.eyeDistanceE = 40;
  direct.imageWidthE = 64;
  direct.separateSymmetricHalvesE = true;
  ets_FloatVec vec;
  direct.process(face, landmarks, vec);
  ASSERT_EQ(vec.size(), 4096);
  // Rules out a zero vector, for which the comparison of the halves would hold without meaning
  // anything.
  EXPECT_GT(norm(vec), 0.5);
  // Each half has 64 rows of 32 values, so the mirror partner of entry k is 2048 + k.
  for (int32 k = 0; k < 2048; ++k) {
    ASSERT_NEAR(vec.arrPtrE[k], vec.arrPtrE[2048 + k], 1e-6) << k;
  }
  // Unmirrored, the second half is not the first.
  direct.separateSymmetricHalvesE = false;
  direct.process(face, landmarks, vec);
  // In plain row order entry 2048 is row 32, column 0. Its grey value is 1024 % 251 = 20, while
  // entry 0 comes from value 0.
  EXPECT_NE(vec.arrPtrE[0], vec.arrPtrE[2048]);
}

TEST_F(FeatureVectorCreators, DirectStoredFormAndItsOlderVersion) {
  vfr_DirectFeatureVectorCreator direct;
  direct.refGraphE = faceGraph(3);
  direct.separateSymmetricHalvesE = true;
  direct.eyeDistanceE = 64;
  const std::string stored = text(direct);
  // Label padding is part of the stored form, so these texts also pin the column alignment.
  EXPECT_NE(stored.find("vfr_DirectFeatureVectorCreator 1.01\nref graph =           "
                        "ebs_ObjectRef to egp_SpatialGraph"),
            std::string::npos);
  EXPECT_NE(stored.find("eye distance =        64\nimage width =         128\n"
                        "normalize landmarks = false\nseparate symmetric halves = "
                        "true\nnormalize vector = true\nvector map =      "
                        "ebs_ObjectRef to NULL"),
            std::string::npos)
      << stored;
  // The object read back is compared through its text, which covers each stored field at once, for
  // the binary form too.
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vfr_DirectFeatureVectorCreator back = roundTrip(direct, kind);
    EXPECT_EQ(text(back), stored);
  }
  // Version 1.00 has no halves flag: the target keeps its own.
  const std::string old =
      olderForm(stored, "1.01", "1.00", {"separate symmetric halves = true\n"});
  vfr_DirectFeatureVectorCreator target;
  // Set to the opposite of the default, so the check below tells a field left alone from one reset
  // while reading.
  target.separateSymmetricHalvesE = true;
  kernel_testing::ByteInStream in(old, esm_IO_ASCII);
  target.read(in);
  EXPECT_TRUE(target.separateSymmetricHalvesE);
  // Shows that the remaining fields were in fact read from the older text.
  EXPECT_EQ(target.eyeDistanceE, 64.0f);
}

// ---- Gabor jets

TEST_F(FeatureVectorCreators, GaborJetsInEveryDataLayout) {
  const egp_SpatialGraph ref = faceGraph(40);
  const egp_SpatialGraph landmarks = placed(ref, 1.1f, 100, 95);
  vfr_GaborFeatureVectorCreator gabor;
  gabor.refGraphE = ref;
  gabor.eyeDistanceE = 50;
  gabor.gaborParamE = bank(5, 8);
  ets_FloatVec abs;
  EXPECT_EQ(gabor.process(face_, landmarks, abs), 1.0f);
  // 40 nodes times 5 * 8 kernels gives 1600 magnitudes.
  ASSERT_EQ(abs.size(), 1600);
  EXPECT_NEAR(norm(abs), 1.0, 1e-5);

  // Switched off to reach the values before the final scaling. Each jet is still normalised by
  // itself, and the vector kept in abs is the reference for the layouts and the node filter below.
  gabor.normalizeVectorE = false;
  gabor.process(face_, landmarks, abs);
  for (int32 j = 0; j < 40; ++j) {  // each jet of unit length
    double s = 0;
    for (int32 k = 0; k < 40; ++k) s += double(abs.arrPtrE[j * 40 + k]) * abs.arrPtrE[j * 40 + k];
    ASSERT_NEAR(s, 1.0, 1e-4) << j;
  }
  ets_FloatVec phs, concat, interl;
  gabor.cmplVecDataTypeE = vfr_PHS_ONLY;
  gabor.process(face_, landmarks, phs);
  gabor.cmplVecDataTypeE = vfr_ABS_PHS_CONCAT;
  gabor.process(face_, landmarks, concat);
  gabor.cmplVecDataTypeE = vfr_ABS_PHS_INTERL;
  gabor.process(face_, landmarks, interl);
  ASSERT_EQ(phs.size(), 1600);
  ASSERT_EQ(concat.size(), 3200);
  ASSERT_EQ(interl.size(), 3200);
  // Guards against a phase vector of zeros, which would pass the range and layout checks.
  bool anyPhase = false;
  for (int32 i = 0; i < 1600; ++i) {
    // Interleaved, value i stands at 2i with its phase at 2i + 1; concatenated, all 1600
    // magnitudes come first and phase i stands at 1600 + i.
    ASSERT_EQ(interl.arrPtrE[2 * i], abs.arrPtrE[i]);
    ASSERT_EQ(interl.arrPtrE[2 * i + 1], phs.arrPtrE[i]);
    ASSERT_EQ(concat.arrPtrE[i], abs.arrPtrE[i]);
    ASSERT_EQ(concat.arrPtrE[1600 + i], phs.arrPtrE[i]);
    ASSERT_GE(phs.arrPtrE[i], -kPi);
    ASSERT_LT(phs.arrPtrE[i], kPi);
    anyPhase = anyPhase || phs.arrPtrE[i] != 0.0f;
  }
  EXPECT_TRUE(anyPhase);

  // A filter bit on some nodes samples only those; on none, nothing (and
  // the map receives the empty vector).
  gabor.cmplVecDataTypeE = vfr_ABS_ONLY;
  // Same positions as before, but nodes 0 to 6 now carry bit 3: 7 * 40 = 280 values. As the marked
  // nodes come first, they must equal the start of the full vector.
  egp_SpatialGraph some = faceGraph(40, 7);
  gabor.refGraphE = some;
  gabor.filterBitE = 3;
  ets_FloatVec part;
  gabor.process(face_, landmarks, part);
  ASSERT_EQ(part.size(), 280);
  for (int32 i = 0; i < 280; ++i) ASSERT_EQ(part.arrPtrE[i], abs.arrPtrE[i]);
  gabor.filterBitE = 20;
  // Switched on again so that normalising also meets an empty vector.
  gabor.normalizeVectorE = true;
  ets_FloatVec none;
  gabor.process(face_, landmarks, none);
  EXPECT_EQ(none.size(), 0);
  // With an input of length 0 the matrix contributes nothing, and the shift alone makes the
  // result. That 3, 3 comes out unscaled although normalising is on shows that the map is applied
  // after it.
  ets_FloatMat mat(0, 2);
  ets_FloatVec shift;
  shift.size(2, false);
  shift.init(3.0f);
  gabor.vectorMapE = ets_FloatAlt(shift, mat);
  gabor.process(face_, landmarks, none);
  EXPECT_EQ(values(none), (std::vector<float>{3.0f, 3.0f}));
}

TEST_F(FeatureVectorCreators, GaborMirroring) {
  // A hand-made jet of 2 levels x 4 directions: per level, directions 1 and
  // 3 trade places and direction 0's phase turns.
  std::vector<ebs_AbsPhase> jet;
  // Distinct magnitudes and phases make each entry traceable: entry i has magnitude i + 1 and
  // phase 1000 * (i + 1).
  for (int32 i = 0; i < 8; ++i) {
    jet.push_back(ebs_AbsPhase(float(i + 1), ebs_Phase(static_cast<int16>(1000 * (i + 1)))));
  }
  // Entry 4 is level 1, direction 0, whose phase is negated. -32768 has no positive counterpart in
  // int16 and must come out as itself.
  jet[4].phaseE.phaseE = -32768;
  vfr_mirrorJet(jet.data(), 2, 4);
  // Within a level, direction d trades with (4 - d) % 4, so 0 and 2 keep their places. Magnitudes
  // 1, 2, 3, 4 become 1, 4, 3, 2, and a phase moves along with its magnitude.
  const float mags[8] = {1, 4, 3, 2, 5, 8, 7, 6};
  const int16 phases[8] = {-1000, 4000, 3000, 2000, -32768, 8000, 7000, 6000};
  for (int32 i = 0; i < 8; ++i) {
    EXPECT_EQ(jet[i].absE, mags[i]) << i;
    EXPECT_EQ(jet[i].phaseE.phaseE, phases[i]) << i;
  }

  const egp_SpatialGraph ref = faceGraph(12, 12);
  const egp_SpatialGraph landmarks = placed(ref, 1.0f, 100, 100);
  vfr_GaborFeatureVectorCreator gabor;
  gabor.refGraphE = ref;
  gabor.eyeDistanceE = 50;
  gabor.gaborParamE = bank(2, 4);
  gabor.cmplVecDataTypeE = vfr_ABS_PHS_INTERL;
  ets_FloatVec plain, unmarked, mirrored;
  gabor.process(face_, landmarks, plain);
  // A mirror bit that no node carries must change nothing. Both vectors are normalised here, so
  // they can be compared exactly.
  gabor.mirrorBitE = 20;  // no node carries it
  gabor.process(face_, landmarks, unmarked);
  EXPECT_EQ(values(unmarked), values(plain));
  gabor.mirrorBitE = 3;  // every node
  gabor.normalizeVectorE = false;
  gabor.process(face_, landmarks, mirrored);
  ASSERT_EQ(mirrored.size(), 12 * 8 * 2);
  // The plain vector is computed again because normalising has been switched off since; the
  // earlier one is scaled differently.
  gabor.mirrorBitE = -1;
  gabor.process(face_, landmarks, plain);
  // Node 4, level 1, direction 1 (entry 5) holds the unmirrored direction 3.
  const int32 jet4 = 4 * 8 * 2;
  EXPECT_EQ(mirrored.arrPtrE[jet4 + 2 * 5], plain.arrPtrE[jet4 + 2 * 7]);
  // Entry 4 is level 1, direction 0: it keeps its place and its phase changes sign.
  EXPECT_EQ(mirrored.arrPtrE[jet4 + 2 * 4 + 1], -plain.arrPtrE[jet4 + 2 * 4 + 1]);

  // Mirroring needs compact kernels; stored kernel arrays are read, and
  // refused only when a face is processed.
  egc_GaborParam arrays;
  // Two kernels given one by one have no levels and directions, so there is no rule by which
  // mirroring could swap them.
  arrays.kernels(2);
  arrays.kernel(0, ets_Float2DVec(1.0f, 0.0f), 6.0f, 2.0f);
  arrays.kernel(1, ets_Float2DVec(0.0f, 1.0f), 6.0f, 2.0f);
  gabor.gaborParamE = arrays;
  gabor.mirrorBitE = 3;
  vfr_GaborFeatureVectorCreator read = roundTrip(gabor, esm_IO_BINARY);
  EXPECT_FALSE(read.gaborParamE.compactE);
  EXPECT_EQ(errorText([&] { read.process(face_, landmarks, mirrored); }),
            processSignature("vfr_GaborFeatureVectorCreator") +
                "if cue mirroring is enabled, gabor param need to be compact");
  // Without mirroring the same object works: 12 nodes * 2 kernels * 2 floats = 48 values.
  read.mirrorBitE = -1;
  read.process(face_, landmarks, mirrored);
  EXPECT_EQ(mirrored.size(), 12 * 2 * 2);
}

TEST_F(FeatureVectorCreators, GaborStoredFormAndOlderVersions) {
  vfr_GaborFeatureVectorCreator gabor;
  gabor.gaborParamE = bank(2, 4);
  gabor.refGraphE = faceGraph(3);
  gabor.filterBitE = 3;
  gabor.mirrorBitE = 4;
  gabor.backgroundSuppressionE = true;
  gabor.cmplVecDataTypeE = vfr_ABS_PHS_CONCAT;
  const std::string stored = text(gabor);
  EXPECT_NE(stored.find("vfr_GaborFeatureVectorCreator 1.04\ngabor param =           "
                        "egc_GaborParam"),
            std::string::npos);
  // The fields set above differ from their defaults, so a field left out or written in the wrong
  // place shows.
  EXPECT_NE(stored.find("\nfilter bit =            3\nmirror bit =            4\n"
                        "eye distance =          100\nwork width =            128\n"
                        "background suppression = true\nhist equalization =     false\n"
                        "cmpl vec data type =    vfr_ABS_PHS_CONCAT\nnormalize vector =      "
                        "true\nvector map =            ebs_ObjectRef to NULL"),
            std::string::npos)
      << stored;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(gabor, kind)), stored);
  }
  // Version 1.00: no filter bit, mirror bit, data type or background
  // suppression; a new object keeps its defaults for them.
  const std::string old = olderForm(
      stored, "1.04", "1.00",
      {"filter bit =            3\n", "mirror bit =            4\n",
       "background suppression = true\n", "cmpl vec data type =    vfr_ABS_PHS_CONCAT\n"});
  // Reads into a newly made object, so the dropped fields show the constructor's defaults and not
  // the values of the object that was written.
  const auto v100 = readText<vfr_GaborFeatureVectorCreator>(old);
  EXPECT_EQ(v100.filterBitE, -1);
  EXPECT_EQ(v100.mirrorBitE, -1);
  EXPECT_EQ(v100.cmplVecDataTypeE, vfr_ABS_ONLY);
  EXPECT_FALSE(v100.backgroundSuppressionE);
  // 2 * 4 = 8 confirms that the bank itself was read from the older text.
  EXPECT_EQ(v100.blockSize(), 8);
  // An unknown data type name is refused.
  std::string badType = stored;
  // 18 is the length of the name being replaced.
  badType.replace(badType.find("vfr_ABS_PHS_CONCAT"), 18, "vfr_ABS_PHS_BOTH");
  // Checks only that reading fails; the wording of the error is left open.
  EXPECT_NE(errorText([&] { readText<vfr_GaborFeatureVectorCreator>(badType); }), "no error");
}

// ---- Gradient phase

TEST_F(FeatureVectorCreators, GradientPhaseLayoutAndResiduals) {
  const egp_SpatialGraph ref = faceGraph(24, 20);
  const egp_SpatialGraph landmarks = placed(ref, 1.0f, 100, 100);
  vfr_GradPhaseFeatureVectorCreator grad;
  grad.refGraphE = ref;
  grad.eyeDistanceE = 50;
  grad.filterBitE = 3;
  grad.gaborParamE = bank(3, 4);
  grad.displacementsE = 6;
  grad.trianglesE = true;
  grad.radiusE = 0.25f;
  ets_FloatVec all;
  EXPECT_EQ(grad.process(face_, landmarks, all), 1.0f);
  // 20 marked nodes * 12 kernels * 6 displacements make 1440 values, and with triangles on there
  // are twice as many.
  ASSERT_EQ(all.size(), 2880);
  bool anyValue = false;
  for (int32 i = 0; i < all.size(); ++i) {
    ASSERT_GE(all.arrPtrE[i], -kPi);
    ASSERT_LE(all.arrPtrE[i], kPi);
    anyValue = anyValue || all.arrPtrE[i] != 0.0f;
  }
  EXPECT_TRUE(anyValue);

  // Node 5 alone: its three level blocks of 48 are the full vector's blocks
  // of node 5, the one of level 2 starting at 816.
  egp_SpatialGraph only5 = ref;
  // Replaces the group bits of all nodes, so node 5 is the only one left with the filter bit.
  for (int32 i = 0; i < only5.numberOfNodes(); ++i) {
    only5.groupBF(i, ebs_BitField(i == 5 ? 1u << 3 : 0u));
  }
  grad.refGraphE = only5;
  ets_FloatVec one;
  grad.process(face_, landmarks, one);
  ASSERT_EQ(one.size(), 144);
  // A node takes 3 * 48 = 144 values. Level 2 of node 5 thus starts at 5 * 144 + 2 * 48 = 816 in
  // the full vector and at 96 when the node stands alone.
  for (int32 i = 0; i < 48; ++i) ASSERT_EQ(one.arrPtrE[96 + i], all.arrPtrE[816 + i]) << i;

  // Radius 0: every circle point is the node, every residual 0.
  grad.refGraphE = ref;
  grad.radiusE = 0.0f;
  grad.process(face_, landmarks, all);
  EXPECT_EQ(values(all), std::vector<float>(2880, 0.0f));
  // No displacements is a valid setting and yields an empty vector, not an error.
  grad.displacementsE = 0;
  grad.process(face_, landmarks, all);
  EXPECT_EQ(all.size(), 0);

  // Kernel arrays: the vector is sized and zeroed, then refused.
  egc_GaborParam arrays;
  arrays.kernels(2);
  arrays.kernel(0, ets_Float2DVec(1.0f, 0.0f), 6.0f, 2.0f);
  arrays.kernel(1, ets_Float2DVec(0.0f, 1.0f), 6.0f, 2.0f);
  grad.gaborParamE = arrays;
  grad.displacementsE = 2;
  grad.trianglesE = false;
  // Length 3 and the value 5 differ from what is expected afterwards, so both the size and the
  // zeros must come from the refused call.
  all.size(3, false);
  all.init(5.0f);
  EXPECT_EQ(errorText([&] { grad.process(face_, landmarks, all); }),
            processSignature("vfr_GradPhaseFeatureVectorCreator") +
                "gabor parameters must be specified in compact form (levels, directions, ...)");
  // Unlike a bad image or reference, this error arrives after the output was changed: 20 nodes * 2
  // kernels * 2 displacements = 80 zeros. A caller cannot count on its old vector here.
  EXPECT_EQ(values(all), std::vector<float>(20 * 2 * 2, 0.0f));
}

TEST_F(FeatureVectorCreators, GradientPhaseStoredForm) {
  // No reference graph is set: storing and reading do without one, and it is demanded when a face
  // is processed.
  vfr_GradPhaseFeatureVectorCreator grad;
  grad.gaborParamE = bank(3, 4);
  grad.radiusE = 0.5f;
  grad.displacementsE = 6;
  grad.trianglesE = true;
  const std::string stored = text(grad);
  EXPECT_NE(stored.find("vfr_GradPhaseFeatureVectorCreator 1.02\ngabor param =            "),
            std::string::npos);
  EXPECT_NE(stored.find("background suppression = false\nhist equalization =      false\n"
                        "radius =                 0.5\ndisplacements =          6\n"
                        "triangles =              true\nvector map =             "),
            std::string::npos)
      << stored;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(grad, kind)), stored);
  }
  const std::string old =
      olderForm(stored, "1.02", "1.00",
                {"background suppression = false\n", "triangles =              true\n"});
  vfr_GradPhaseFeatureVectorCreator target;
  // Differs from the default, so the check below fails if reading an older text resets it.
  target.trianglesE = true;
  kernel_testing::ByteInStream in(old, esm_IO_ASCII);
  target.read(in);
  EXPECT_TRUE(target.trianglesE);
  EXPECT_EQ(target.displacementsE, 6);
}

// ---- High resolution

TEST_F(FeatureVectorCreators, HighResolutionPatchSpectra) {
  vfr_HighResFeatureVectorCreator high;
  // The length of one patch's part at the default patch width of 32; the sizes below are multiples
  // of it.
  EXPECT_EQ(high.patchVecSize(), 77);
  // Bit 12, the default patch bit, is on the first 20 of 26 nodes, so 20 * 77 = 1540 values are
  // expected.
  const egp_SpatialGraph ref = faceGraph(26, 0, 20);
  const egp_SpatialGraph landmarks = placed(ref, 0.9f, 100, 100);
  high.refGraphE = ref;
  high.eyeDistanceE = 50;
  high.normalizeVectorE = false;
  ets_FloatVec vec;
  // Without a frequency profile the confidence is 1 whatever the image holds.
  EXPECT_EQ(high.process(face_, landmarks, vec), 1.0f);  // no profile
  ASSERT_EQ(vec.size(), 1540);
  for (int32 p = 0; p < 20; ++p) {  // each patch's part of unit length
    double s = 0;
    for (int32 k = 0; k < 77; ++k) s += double(vec.arrPtrE[p * 77 + k]) * vec.arrPtrE[p * 77 + k];
    ASSERT_NEAR(s, 1.0, 1e-4) << p;
  }
  // Leaves out the warping of the image; the vector must keep its length and still be normalised.
  high.warpImageE = false;
  high.normalizeVectorE = true;
  EXPECT_EQ(high.process(face_, landmarks, vec), 1.0f);
  ASSERT_EQ(vec.size(), 1540);
  EXPECT_NEAR(norm(vec), 1.0, 1e-5);

  // A grey face: all-zero patches, and with a profile the confidence 0.5.
  eim_ByteImage grey;
  grey.size(200, 200);
  grey.init(77);
  // From here on the confidence depends on the image, because a profile is set.
  high.frqProfileVecE.size(6, false);
  high.frqProfileVecE.init(1.0f);
  high.confFermiFactorE = 9.0f;
  EXPECT_EQ(high.process(grey, landmarks, vec), 0.5f);
  EXPECT_EQ(values(vec), std::vector<float>(1540, 0.0f));
  // The textured face's profile against itself-like profiles: above 0.5.
  EXPECT_GT(high.process(face_, landmarks, vec), 0.5f);

  // Every node with patch bit -1.
  high.patchBitE = -1;
  // All 26 nodes give a patch now, so the length grows to 2002.
  high.process(face_, landmarks, vec);
  EXPECT_EQ(vec.size(), 26 * 77);
}

TEST_F(FeatureVectorCreators, HighResolutionPatchesOutsideTheImageAreZero) {
  eim_ByteImage image;
  image.size(4, 3);
  // Pixel (x, y) holds 10 + 4y + x, and none is 0, so a zero in a patch can only come from outside
  // the image.
  for (int32 i = 0; i < 12; ++i) image.arrPtrE[i] = static_cast<uint8>(10 + i);
  eim_FloatImage patch;
  // The corner (2, -1) puts the first row above the image and the last column right of it. Row 0
  // gives 12, 13 and a filled 0; row 1 gives 16, 17 and 0.
  vfr_cutPatch(image, 2, -1, 3, patch);
  EXPECT_EQ(std::vector<float>(patch.arrPtrE, patch.arrPtrE + 9),
            (std::vector<float>{0, 0, 0, 12, 13, 0, 16, 17, 0}));
  // Lies wholly outside, far to the left and below, and must give zeros without reading any pixel.
  vfr_cutPatch(image, -40, 70, 2, patch);
  EXPECT_EQ(std::vector<float>(patch.arrPtrE, patch.arrPtrE + 4), std::vector<float>(4, 0.0f));
}

TEST_F(FeatureVectorCreators, HighResolutionStoredFormAndPatchWidths) {
  vfr_HighResFeatureVectorCreator high;
  high.frqProfileVecE.size(2, false);
  high.frqProfileVecE.init(0.5f);
  const std::string stored = text(high);
  EXPECT_NE(stored.find("vfr_HighResFeatureVectorCreator 1.02\nref graph =    ebs_ObjectRef "
                        "to NULL \neye distance = 100\npatch width =  32\npatch bit =    12\n"
                        "warp image =   true\nf min =        0.5\nf max =        1.5\n"
                        "normalize vector = true\nvector map =       ebs_ObjectRef to NULL \n"
                        "frq profile vec =   ets_FloatVec"),
            std::string::npos)
      << stored;
  EXPECT_NE(stored.find("conf fermi factor = 1\n"), std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(high, kind)), stored);
  }
  // Version 1.00 ends after the vector map, without warp image.
  const std::string old = olderForm(stored.substr(0, stored.find("frq profile vec")),
                                    "1.02", "1.00", {"warp image =   true\n"});
  vfr_HighResFeatureVectorCreator target;
  // Both values differ from the defaults true and 1, so the checks show that fields absent from
  // the text keep what the target had.
  target.warpImageE = false;
  target.confFermiFactorE = 3.0f;
  kernel_testing::ByteInStream in(old, esm_IO_ASCII);
  target.read(in);
  EXPECT_FALSE(target.warpImageE);
  EXPECT_EQ(target.confFermiFactorE, 3.0f);
  EXPECT_EQ(target.frqProfileVecE.size(), 0);

  // Patch widths the FFT cannot take are refused on read and in use.
  for (int32 width : {16, 8, 4096}) {
    high.patchWidthE = width;
    EXPECT_EQ(roundTrip(high, esm_IO_BINARY).patchWidthE, width);
  }
  // Zero, a power of two below the range, two widths that are no power of two, one above the range
  // and a negative one.
  for (int32 width : {0, 4, 12, 33, 8192, -32}) {
    SCOPED_TRACE(width);
    high.patchWidthE = width;
    // Writing does not check the width, so the invalid object can be stored first and is refused
    // when read.
    const std::string error =
        errorText([&] { readText<vfr_HighResFeatureVectorCreator>(text(high)); });
    EXPECT_NE(error.find("patch width " + std::to_string(width) +
                         " is no power of two from 8 to 4096"),
              std::string::npos)
        << error;
    // A width set in code never passes through reading, so using it has to be refused separately.
    EXPECT_NE(errorText([&] { high.patchVecSize(); }), "no error");
  }
}

// ---- The weighted array

TEST_F(FeatureVectorCreators, ArrayJoinsAndWeightsByConfidence) {
  const egp_SpatialGraph ref = faceGraph(8);
  const egp_SpatialGraph landmarks = placed(ref, 0.7f, 100, 100);
  vfr_DirectFeatureVectorCreator direct;
  direct.refGraphE = ref;
  direct.normalizeVectorE = false;
  vfr_FeatureVectorCreatorArr arr;
  arr.normalizeVectorE = false;
  arr.arrE.add(direct);
  arr.arrE.add(e06_FixedFvc(1540, 0.8f));
  ets_FloatVec vec, alone;
  // The joint confidence is the mean weighted by length: (16384 * 1 + 1540 * 0.8) / 17924, about
  // 0.98282. A plain mean of the two would be 0.9.
  const float expected = (16384.0f + 0.8f * 1540.0f) / 17924.0f;
  EXPECT_EQ(arr.process(face_, landmarks, vec), expected);
  EXPECT_NEAR(expected, 0.98282, 1e-5);
  ASSERT_EQ(vec.size(), 17924);
  direct.process(face_, landmarks, alone);
  for (int32 i = 0; i < 16384; ++i) ASSERT_EQ(vec.arrPtrE[i], alone.arrPtrE[i]);
  // The second member starts right behind the 16384 values of the first and runs to entry 17923.
  EXPECT_EQ(vec.arrPtrE[16384], 1.0f);
  EXPECT_EQ(vec.arrPtrE[17923], 1540.0f);
  // A second call on the presized output gives the same.
  const std::vector<float> first = values(vec);
  EXPECT_EQ(arr.process(face_, landmarks, vec), expected);
  EXPECT_EQ(values(vec), first);

  // Each member's values are now multiplied by its own confidence: 1540 becomes 1232, while the
  // direct part, with confidence 1, stays as it was.
  arr.weightByConfidenceE = true;
  arr.process(face_, landmarks, vec);
  EXPECT_EQ(vec.arrPtrE[16384], 0.8f);
  EXPECT_EQ(vec.arrPtrE[17923], 1540.0f * 0.8f);
  EXPECT_EQ(vec.arrPtrE[5], alone.arrPtrE[5]);

  // An empty member adds nothing and does not move the mean; nested arrays
  // join depth first.
  vfr_FeatureVectorCreatorArr inner;
  inner.normalizeVectorE = false;
  // The inner array returns length 2 and confidence 0.5; its empty member has weight 0, so the 0.1
  // has no effect. The outer mean is then (2 * 0.5 + 3 * 1) / 5 = 0.8.
  inner.arrE.add(e06_FixedFvc(2, 0.5f));
  inner.arrE.add(e06_FixedFvc(0, 0.1f));
  vfr_FeatureVectorCreatorArr outer;
  outer.normalizeVectorE = false;
  outer.arrE.add(inner);
  outer.arrE.add(e06_FixedFvc(3, 1.0f));
  EXPECT_FLOAT_EQ(outer.process(face_, landmarks, vec), (2 * 0.5f + 3) / 5);
  EXPECT_EQ(values(vec), (std::vector<float>{1, 2, 1, 2, 3}));
  outer.normalizeVectorE = true;
  outer.process(face_, landmarks, vec);
  EXPECT_NEAR(norm(vec), 1.0, 1e-6);

  // With no members the total length is 0, so the weighted mean would be 0 / 0. The result must be
  // confidence 0, and the output left from the previous call must be emptied.
  vfr_FeatureVectorCreatorArr empty;
  EXPECT_EQ(empty.process(face_, landmarks, vec), 0.0f);
  EXPECT_EQ(vec.size(), 0);
}

TEST_F(FeatureVectorCreators, ArrayStoredFormRefusesWhatIsNoCreator) {
  vfr_FeatureVectorCreatorArr arr;
  arr.arrE.add(e06_FixedFvc(3, 0.5f));
  arr.weightByConfidenceE = true;
  const std::string stored = text(arr);
  EXPECT_NE(stored.find("vfr_FeatureVectorCreatorArr 1.01\narr = ebs_ObjectArr"),
            std::string::npos);
  EXPECT_NE(stored.find("weight by confidence = true\nnormalize vector = true\n"
                        "vector map =       ebs_ObjectRef to NULL"),
            std::string::npos)
      << stored;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    EXPECT_EQ(text(roundTrip(arr, kind)), stored);
  }
  const std::string old =
      olderForm(stored, "1.01", "1.00", {"weight by confidence = true\n"});
  // The stored text had the flag set to true; with its line removed, the new object shows the
  // default false.
  EXPECT_FALSE(readText<vfr_FeatureVectorCreatorArr>(old).weightByConfidenceE);

  // The array accepts any object when it is filled in code. The wrong one stands behind a valid
  // member, so the error has to name index 1.
  arr.arrE.add(vcv_SdkCueRelator());
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const std::string error =
        errorText([&] { readText<vfr_FeatureVectorCreatorArr>(text(arr, kind), kind); });
    EXPECT_NE(error.find("invalid fvc object 'vcv_SdkCueRelator' in arrE[ 1 ]"),
              std::string::npos)
        << error;
  }
  // One set in code is refused when used.
  const egp_SpatialGraph graph = faceGraph(3);
  ets_FloatVec vec;
  // process() repeats the check made on reading, with the same words behind its own signature.
  EXPECT_EQ(errorText([&] { arr.process(face_, graph, vec); }),
            processSignature("vfr_FeatureVectorCreatorArr") +
                "invalid fvc object 'vcv_SdkCueRelator' in arrE[ 1 ]");
}

}  // namespace
