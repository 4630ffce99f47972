/*
 * Tests the detector module against a fake detector that reports chosen detections and records the
 * last image, region and setter values it was given. The tests drive in() and repeated out()
 * calls, then commands, storage and copying, and compare carriers, recorded values and full error
 * texts. Each test builds its own module, while the fixture supplies a fresh image and carrier.
 */
#include "Kernel/common/src/detector_interfaces/DetectorModule.h"

#include <cstring>
#include <string>

#include "Kernel/common/src/Basic/FloatArr.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Image/ImageInfo.h"
#include "Kernel/common/src/Image/UVByteImage.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/detector_interfaces/testing/FakeDetectors.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::text;

// Holds the input carrier with a 64 x 48 byte image, the least the module needs to run, and
// helpers to build a module and reach its fake detector.
class DetectorModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Called before any test body makes a fake detector.
    e26_init();
    image.size(64, 48);
    carrier.set(epi_MAIN_BYTE_IMAGE, image);
    carrier.ready(true);
  }

  // A module over a fake detector reporting these activities at x = 10·i.
  vde_DetectorModule moduleOf(std::initializer_list<float> activitiesA) {
    e26_FakeDetector detector;
    // Detection i lies at x = 10i, y = 20i, so the corner of an output box tells which detection
    // it came from, even after sorting.
    float x = 0;
    for (float act : activitiesA) {
      detector.with(x, 2 * x, act);
      x += 10;
    }
    vde_DetectorModule module;
    // The module has to hold its own object, since the local detector ends with this function.
    // Tests therefore reach the attached one through fake().
    module.detectorE = detector;
    return module;
  }
  // The cast is unchecked, so the module must hold an e26_FakeDetector. The reference is good only
  // until that detector is replaced.
  static e26_FakeDetector& fake(vde_DetectorModule& moduleA) {
    return static_cast<e26_FakeDetector&>(*moduleA.detectorE.get());
  }

  eim_ByteImage image;
  epi_CommonDCR carrier;
};

const ets_FloatRect& boxOf(const epi_CommonDCR& carrierA) {
  return carrierA.boundingBox();
}

// The activities are given out of order, so passing needs the sort: x = 0, 10, 20 must come out as
// 10, 0, 20.
TEST_F(DetectorModuleTest, HandsOutDetectionsStrongestFirst) {
  vde_DetectorModule module = moduleOf({0.4f, 0.9f, 0.1f});
  module.in(carrier);
  const float expected[] = {0.9f, 0.4f, 0.1f};
  const float corner[] = {10, 0, 20};
  for (int i = 0; i < 3; ++i) {
    const epi_CommonDCR out = module.out();
    EXPECT_TRUE(out.ready()) << i;
    // Checks the shift to 0..1: activities 0.9, 0.4 and 0.1 give 0.95, 0.7 and 0.55.
    EXPECT_FLOAT_EQ(out.confidence(), (expected[i] + 1) * 0.5f);
    // The fake's pattern is 20 x 10 at scale 1.
    EXPECT_EQ(boxOf(out), ets_FloatRect(corner[i], 2 * corner[i],
                                        corner[i] + 20, 2 * corner[i] + 10));
    const auto& pose = static_cast<const ebs_FloatArr&>(out.object(epi_POSE_INFO));
    EXPECT_EQ(pose.size(), 3);
    EXPECT_EQ(out.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(0).xE, corner[i]);
    EXPECT_EQ(out.spatialGraph(epi_TOOLKIT_GRAPH).id(0), 7);
  }
  // Asked twice, because being used up must last and not wrap round to the first detection.
  EXPECT_FALSE(module.out().ready());
  EXPECT_FALSE(module.out().ready());
}

// Covers all activities negative, no detections at all, and an activity of exactly 0. The last one
// is not below the threshold, so it is handed out, but as not ready.
TEST_F(DetectorModuleTest, BelowThresholdOnlyTheBestCandidate) {
  struct Case {
    std::initializer_list<float> acts;
    int outputs;
    bool firstReady;
    // Confidence of the final output: -0.3 gives (−0.3 + 1) / 2 = 0.35, and 0.0 gives 0.5. It is
    // not looked at when no outputs are expected.
    float lastConfidence;
  } cases[] = {{{-0.3f, -0.7f}, 1, false, 0.35f},
               {{}, 0, false, 0},
               {{0.5f, 0.0f}, 2, true, 0.5f}};
  for (const Case& c : cases) {
    vde_DetectorModule module = moduleOf(c.acts);
    module.in(carrier);
    for (int i = 0; i < c.outputs; ++i) {
      const epi_CommonDCR out = module.out();
      // Only a first output with positive activity may be ready; the best negative candidate still
      // carries a box.
      EXPECT_EQ(out.ready(), i == 0 && c.firstReady);
      EXPECT_TRUE(out.contains(epi_TOOLKIT_BOUNDING_BOX));
      if (i == c.outputs - 1) {
        EXPECT_FLOAT_EQ(out.confidence(), c.lastConfidence);
      }
    }
    const epi_CommonDCR done = module.out();
    EXPECT_FALSE(done.ready());
  }
}

// Each output has its own entries: the caller's carrier and the outputs
// before keep theirs.
TEST_F(DetectorModuleTest, OutputsOverwriteNeitherInputNorEarlierOutputs) {
  // These entries play the result of an earlier detection. They let the test see both that the
  // caller keeps them and that the outputs do not inherit them.
  carrier.set(epi_TOOLKIT_BOUNDING_BOX, ets_FloatRect(1, 1, 2, 2));
  carrier.set(epi_CLASS_INFO, ebs_ObjectSet());
  // 0.125 is exact in binary, so the float and the double read back below can be compared without
  // tolerance.
  carrier.confidence(0.125f);
  vde_DetectorModule module = moduleOf({0.9f, 0.5f});
  module.in(carrier);
  const epi_CommonDCR first = module.out();
  const epi_CommonDCR second = module.out();

  // Checked after two outputs, when any write through a shared entry set would already show in the
  // caller's carrier.
  EXPECT_EQ(boxOf(carrier), ets_FloatRect(1, 1, 2, 2));
  EXPECT_EQ(carrier.confidence(), 0.125f);
  EXPECT_EQ(carrier.imageInfo(epi_MAIN_IMAGE_INFO).confidenceE, 0.125);
  EXPECT_TRUE(carrier.contains(epi_CLASS_INFO));
  EXPECT_FALSE(carrier.contains(epi_POSE_INFO));

  // The first output is read after the second was made, so it proves that the second did not
  // replace its box, confidence or graph.
  EXPECT_EQ(boxOf(first).vecMinE.xE, 0);
  EXPECT_FLOAT_EQ(first.confidence(), 0.95f);
  EXPECT_FLOAT_EQ(first.imageInfo(epi_MAIN_IMAGE_INFO).confidenceE, 0.95);
  EXPECT_EQ(first.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(0).xE, 0);
  EXPECT_EQ(boxOf(second).vecMinE.xE, 10);
  EXPECT_FLOAT_EQ(second.confidence(), 0.75f);
  for (const epi_CommonDCR* out : {&first, &second}) {
    EXPECT_FALSE(out->contains(epi_CLASS_INFO));
    // The input's other objects are shared, not copied.
    EXPECT_EQ(&out->object(epi_MAIN_BYTE_IMAGE),
              &carrier.object(epi_MAIN_BYTE_IMAGE));
  }
}

TEST_F(DetectorModuleTest, ColourImageOnlyWhenAskedAndPresent) {
  vde_DetectorModule module = moduleOf({0.5f});
  module.in(carrier);
  EXPECT_EQ(fake(module).lastImageE, "eim_ByteImage");
  // The flag alone is not enough: without a chroma image in the carrier the module still searches
  // the byte image.
  module.passColorImageE = true;
  module.in(carrier);
  EXPECT_EQ(fake(module).lastImageE, "eim_ByteImage");
  eim_UVByteImage chroma;
  chroma.size(64, 48);
  carrier.set(epi_MAIN_UV_IMAGE, chroma);
  module.in(carrier);
  EXPECT_EQ(fake(module).lastImageE, "eim_SegmLCByteImage");
  // out() fetches the image anew for the graph, so the combined image has to work there too.
  EXPECT_TRUE(module.out().ready());
}

TEST_F(DetectorModuleTest, DetectorFaults) {
  // Errors raised inside in() are wrapped with the module's name. Those from execute() and out()
  // below come without this prefix.
  const std::string in = "ert_Error const epi_Module& epi_Module::in( const "
                         "epi_CommonDCR& commonDCRA ) const: In module "
                         "'vde_DetectorModule':\n-> ert_Error ";
  vde_DetectorModule module;
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            in + "void vde_DetectorModule::inProcess() const:\ndetector is "
                 "missing");
  const float range[] = {1, 2};
  EXPECT_EQ(errorText([&] { module.execute("set range", range); }),
            "ert_Error const void* vde_DetectorModule::execute( const "
            "ebs_String& commandA, const void* argPtrA ):\ndetector is missing");
  // A valid object of another class, which reaches the type check instead of the check for a
  // missing detector.
  module.detectorE = ebs_IntObj(3);
  EXPECT_EQ(errorText([&] { module.in(carrier); }),
            in + "void vde_DetectorModule::inProcess() const:\nincorrect "
                 "detector attached (ebs_IntObj); must be vde_Detector");
  EXPECT_NE(errorText([&] { module.execute("set scale range", range); })
                .find("incorrect detector attached (ebs_IntObj)"),
            std::string::npos);

  module = moduleOf({0.5f});
  fake(module).failGraphE = true;
  // Succeeds despite the flag, because graphs are made in out(), one for each detection handed
  // out.
  module.in(carrier);
  EXPECT_EQ(errorText([&] { module.out(); }),
            "ert_Error void vde_DetectorModule::outProcess() const:\ndetector "
            "could not create graph");
  // The graph is made before the carrier gets its new entries, so a failure leaves no box behind.
  EXPECT_FALSE(module.outDCR().contains(epi_TOOLKIT_BOUNDING_BOX));
  fake(module).failGraphE = false;
  EXPECT_TRUE(module.out().ready());  // the cursor did not move
}

// Runs each command through the module and compares what reaches the detector's setter. Gated
// commands are tried with their flag off and then on.
TEST_F(DetectorModuleTest, Commands) {
  vde_DetectorModule module = moduleOf({});
  // Stays valid throughout, since this test does not replace the module's detector.
  e26_FakeDetector& detector = fake(module);
  struct Case {
    const char* command;
    float args[2];
    bool* flag;
    const char* setter;
    // The values the setter must receive: start and width for angles, minimum and maximum for
    // scale. For example, roll -10, 20 arrives as -10, 30, and the reversed scale 80, 40 as 80,
    // 80.
    float first, second;
  } cases[] = {
      {"set roll", {30, 0}, &module.allowRollChangeE, "roll", -30, 60},
      {"set roll", {-30, 0}, &module.allowRollChangeE, "roll", 30, 0},
      {"set roll range", {-10, 20}, &module.allowRollChangeE, "roll", -10, 30},
      {"set pan range", {20, -20}, &module.allowPanChangeE, "pan", 20, 0},
      {"set tilt range", {-5, 5}, &module.allowTiltChangeE, "tilt", -5, 10},
      {"set range", {80, 40}, nullptr, "scale", 80, 80},
      {"set scale range", {1, 2}, nullptr, "scale", 1, 2},
      {"set sensitivity", {0.7f, 0}, &module.allowSensitivityChangeE,
       "sensitivity", 0.7f, 0},
      {"set max objects", {3, 0}, &module.allowMaxObjectsChangeE,
       "max objects", 3, 0},
  };
  for (const Case& c : cases) {
    if (c.flag != nullptr) {
      *c.flag = false;
      // With the flag off, executes() and execute() must agree: the one denies the command and the
      // other fails as for an unknown name.
      EXPECT_FALSE(module.executes(c.command)) << c.command;
      EXPECT_EQ(errorText([&] { module.execute(c.command, c.args); }),
                std::string("ert_Error virtual void* epi_Module::execute( "
                            "const ebs_String& commandA, void* ): no function "
                            "matches command '") +
                    c.command + "'");
      *c.flag = true;
    }
    EXPECT_TRUE(module.executes(c.command)) << c.command;
    // Cleared so that a name left by the case before can't make this one pass.
    detector.lastSetterE.clear();
    EXPECT_EQ(module.execute(c.command, c.args), nullptr);
    EXPECT_EQ(detector.lastSetterE, c.setter) << c.command;
    EXPECT_EQ(detector.firstE, c.first) << c.command;
    EXPECT_EQ(detector.secondE, c.second) << c.command;
  }
  EXPECT_NE(errorText([&] { module.execute("set range", nullptr); })
                .find("command 'set range' needs arguments"),
            std::string::npos);

  // xMax is one less than xMin while the y bounds are in order, so the x test alone must reject
  // it.
  const int32 bad[] = {10, 10, 9, 20};
  EXPECT_EQ(errorText([&] { module.execute("set region", bad); }),
            "ert_Error const void* vde_DetectorModule::execute( const "
            "ebs_String& commandA, const void* argPtrA ):\nInvalid scan "
            "region: xMin = 10, yMin = 10, xMax = 9, yMax = 20");
  // The failed command must not have stored any part of the region.
  EXPECT_EQ(module.scanRegionE, ets_IntRect(0, 0, 0, 0));
  // Equal corners are the smallest region accepted, and the next in() must pass it on unchanged.
  const int32 point[] = {10, 10, 10, 10};
  module.execute("set region", point);
  module.in(carrier);
  EXPECT_EQ(detector.lastRegionE, ets_IntRect(10, 10, 10, 10));
}

// Checks a round trip in both formats, then text without the region, then a binary 1.00 form cut
// together from present-day bytes.
TEST_F(DetectorModuleTest, StoredFormsAndOlderVersions) {
  vde_DetectorModule module = moduleOf({0.5f});
  module.sharedDataE = ebs_IntObj(4);
  module.scanRegionE = ets_IntRect(1, 2, 3, 4);
  module.allowPanChangeE = true;
  // Roll stays off while pan and max objects are on, so flags read in the wrong order would show
  // up.
  module.allowMaxObjectsChangeE = true;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const vde_DetectorModule back = kernel_testing::roundTrip(module, kind);
    EXPECT_EQ(back.scanRegionE, ets_IntRect(1, 2, 3, 4));
    EXPECT_TRUE(back.allowPanChangeE);
    EXPECT_TRUE(back.allowMaxObjectsChangeE);
    EXPECT_FALSE(back.allowRollChangeE);
    const auto& detector =
        static_cast<const e26_FakeDetector&>(*back.detectorE.get());
    EXPECT_EQ(detector.detectionsE.size(), 1);
    EXPECT_EQ(detector.sharedE, "ebs_IntObj");  // update() ran
  }
  const std::string written = text(module);
  EXPECT_NE(written.find("\nshared data =              ebs_ObjectRef to "),
            std::string::npos);
  EXPECT_NE(written.find("\nallow max objects change = true\n"),
            std::string::npos);

  // Text without the scan region keeps the reader's region.
  const size_t from = written.find("scan region =");
  // The cut runs from one label to the next, which removes the whole region field and nothing
  // else.
  const size_t to = written.find("pass color image");
  vde_DetectorModule reader;
  // Differs from both the default and the stored region, so the check below can tell kept from
  // reset or read.
  reader.scanRegionE = ets_IntRect(5, 5, 6, 6);
  kernel_testing::ByteInStream noRegion(
      written.substr(0, from) + written.substr(to), esm_IO_ASCII);
  reader.read(noRegion);
  EXPECT_EQ(reader.scanRegionE, ets_IntRect(5, 5, 6, 6));
  EXPECT_TRUE(reader.allowPanChangeE);

  // A binary 1.00 module has neither the shared data nor the last flag.
  vde_DetectorModule plain = moduleOf({});
  plain.allowTiltChangeE = true;
  // The parts are also written on their own, so that their bytes and lengths locate the fields
  // inside the whole module.
  const std::string full = text(plain, esm_IO_BINARY);
  const std::string detectorBytes = text(plain.detectorE, esm_IO_BINARY);
  const std::string sharedBytes = text(plain.sharedDataE, esm_IO_BINARY);
  const std::string regionBytes = text(plain.scanRegionE, esm_IO_BINARY);
  const size_t at = full.find(detectorBytes);
  ASSERT_NE(at, std::string::npos);
  int32 version = 0;
  // The version is the four bytes right before the detector. Asserting 102 confirms the offset
  // before it is used to build the old form.
  std::memcpy(&version, full.data() + at - 4, 4);
  ASSERT_EQ(version, 102);
  version = 100;
  // The binary form ends in six flags of one byte each; taking five of them leaves out the max
  // objects flag.
  const std::string flags = full.substr(full.size() - 6, 5);
  const std::string old = full.substr(0, at - 4) +
                          std::string(reinterpret_cast<char*>(&version), 4) +
                          detectorBytes + regionBytes + flags;
  vde_DetectorModule older;
  // Preset to values that the old form can't supply, so finding them afterwards proves that they
  // were kept.
  older.sharedDataE = ebs_IntObj(9);
  older.allowMaxObjectsChangeE = true;
  kernel_testing::ByteInStream oldIn(old, esm_IO_BINARY);
  older.read(oldIn);
  // Reaching the exact end shows that the reader neither left bytes over nor expected the absent
  // fields.
  EXPECT_TRUE(oldIn._eof());
  EXPECT_TRUE(older.allowTiltChangeE);
  EXPECT_TRUE(older.allowMaxObjectsChangeE);
  ASSERT_FALSE(older.sharedDataE.empty());
  EXPECT_EQ(static_cast<const ebs_IntObj&>(*older.sharedDataE.get()).valueE, 9);
  // The shared data kept by the reader must be registered with the detector that was just read.
  EXPECT_EQ(fake(older).sharedE, "ebs_IntObj");
  // Confirms the construction: the old form is shorter by the shared data and one flag byte.
  EXPECT_EQ(old.size(), full.size() - sharedBytes.size() - 1);
}

TEST_F(DetectorModuleTest, CopiesCloneTheDetector) {
  vde_DetectorModule module = moduleOf({0.5f});
  module.allowRollChangeE = true;
  // Gives the original pending detections, so the copy's empty output below says something about
  // copying.
  module.in(carrier);
  vde_DetectorModule copy(module);
  EXPECT_NE(copy.detectorE.get(), module.detectorE.get());
  EXPECT_TRUE(copy.allowRollChangeE);
  EXPECT_FALSE(copy.out().ready());  // no working state copied
  // Assigning through the base reference must reach the module's own override.
  epi_Module& base = copy;
  e26_FakeDetector notAModule;
  // The converting constructor throws before the assignment to copy begins, so copy is left as it
  // was.
  EXPECT_EQ(errorText([&] { copy = vde_DetectorModule(notAModule); }),
            "ert_Error ebs_Object& vde_DetectorModule::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'e26_FakeDetector&' "
            "into 'vde_DetectorModule&'");
  // The source has the roll flag off and copy has it on, so the change shows that the derived
  // members were assigned.
  base = static_cast<const epi_Module&>(moduleOf({}));
  EXPECT_FALSE(copy.allowRollChangeE);
}

}  // namespace
