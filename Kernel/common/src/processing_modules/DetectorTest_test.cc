/*
 * Drives epi_DetectorTest with a fake finder whose detections are fixed graphs, and checks the log
 * text, the two rate limits, the error messages and the stored form. The fixture writes one 100 by
 * 50 image into a temporary directory and points QVM_PATH there, so ground-truth records can name
 * it by file name alone. A test sets the detections with finder(), builds the ground truth from
 * imageRecord(), calls run() and reads the outcome from the log or from the thrown error.
 */
#include "Kernel/common/src/processing_modules/DetectorTest.h"

#include <cstdlib>
#include <string>

#include "Kernel/common/src/Basic/ObjectSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "Kernel/common/src/Stream/testing/TempDir.h"
#include "Kernel/common/src/processing_modules/testing/FakeModules.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::roundTrip;

// A face at (x, 0): three nodes.
egp_SpatialGraph face(float xA) {
  egp_SpatialGraph g;
  const float px[] = {0, 10, 5};
  const float py[] = {0, 0, 8};
  for (int32 i = 0; i < 3; ++i) {
    egp_RawNode& node = g.addNode();
    // Node ids are 1 to 3 in every face, so two faces differ only by their shift along x.
    node.idE = i + 1;
    static_cast<egp_SpatialNode&>(node).positionE =
        ets_Float3DVec(xA + px[i], py[i], 0);
  }
  return g;
}

class DetectorTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e29_init();
    // The old value and the fact that there was one are kept apart, so TearDown() can tell an
    // unset variable from an empty one. The text is copied because setenv() may invalidate the
    // pointer from getenv().
    const char* previous = std::getenv("QVM_PATH");
    savedE = previous != nullptr ? previous : "";
    hadE = previous != nullptr;
    setenv("QVM_PATH", dir.path().c_str(), 1);
    eim_ByteImage image;
    image.size(100, 50);
    // 5000 pixels, the count the log must show; the grey values wrap around at 256.
    for (int32 i = 0; i < 100 * 50; ++i) image.pixels()[i] = uint8(i);
    image.write(dir.file("face.pgm").c_str(), esm_IO_PGM);
    // The limits start out loose, so a run fails on a rate only after a test tightens them.
    test.graphSimThresholdE = 0.5f;
    test.maxFprE = 1e9f;
    test.maxFnrE = 1;
    test.logStream(&log);
  }
  void TearDown() override {
    if (hadE) {
      setenv("QVM_PATH", savedE.c_str(), 1);
    } else {
      unsetenv("QVM_PATH");
    }
  }

  // One image record with the annotated faces.
  static ebs_ObjectSet imageRecord(std::vector<float> facesA) {
    ebs_ObjectSet record;
    record.insert(0) = ebs_StringObj("face.pgm");
    ebs_ObjectList objects;
    for (float x : facesA) {
      ebs_ObjectSet object;
      // Key 2 is the key under which InfoMatching.cc looks for a record's graph.
      object.insert(2) = face(x);
      objects.add(object);
    }
    record.insert(9) = objects;
    return record;
  }
  // Replaces the module under test by one that detects a face at each given x; an empty list gives
  // a module that finds nothing.
  void finder(std::vector<float> detectionsA) {
    e29_FakeFinder module;
    for (float x : detectionsA) module.graphsE.add(face(x));
    test.moduleRefE = module;
  }

  kernel_testing::TempDir dir;
  std::string savedE;
  bool hadE = false;
  epi_DetectorTest test;
  kernel_testing::ByteOutStream log;
};

// Without images both rates would be 0 divided by 0; they must print as 0, and a limit of 0 must
// let them pass, since a rate has to exceed its maximum to fail.
TEST_F(DetectorTestTest, EmptyListPassesWithZeros) {
  finder({});
  test.groundTruthRefE = ebs_ObjectList();
  test.maxFprE = 0;
  test.maxFnrE = 0;
  test.run();
  const std::string text = log.bytes();
  EXPECT_EQ(text.substr(0, text.find("Time")),
            "images  = 0\npixels  = 0\nobjects = 0\nFPR     = 0 "
            "(FP/MPixel)\nFNR     = 0\n");
  EXPECT_EQ(text.substr(text.find("Time")), "Time    = 0 (Seconds/MPixel)\n");
}

// One false positive on 5000 pixels, which are 0.005 megapixels, gives 1 / 0.005 = 200. The
// expected text stops at the time, which differs from run to run.
TEST_F(DetectorTestTest, CountsFalsePositivesAndMisses) {
  // Two detections of the one face at 0 count once; the one at 60 is a
  // false positive.
  finder({0.5f, 0, 60});
  ebs_ObjectList truth;
  truth.add(imageRecord({0}));
  test.groundTruthRefE = truth;
  test.minDistanceE = 3;
  test.maxRollE = 20;
  test.run();
  const std::string text = log.bytes();
  EXPECT_NE(text.find("images  = 1\npixels  = 5000\nobjects = 1\nFPR     = "
                      "200 (FP/MPixel)\nFNR     = 0\nTime    = "),
            std::string::npos)
      << text;
  // At the default maximum of 0, one false positive fails.
  test.maxFprE = 0;
  EXPECT_EQ(errorText([&] { test.run(); }),
            "ert_Error void epi_DetectorTest::run() const:\nFPR (200) exceeds "
            "expected maximum (0)");
  // A missed face.
  finder({});
  // With one annotated face and no detection the false-negative rate is 1 / 1 = 1, above the limit
  // of 0.5.
  test.maxFprE = 1e9f;
  test.maxFnrE = 0.5f;
  EXPECT_EQ(errorText([&] { test.run(); }),
            "ert_Error void epi_DetectorTest::run() const:\nFNR (1) exceeds "
            "expected maximum (0.5)");
  // The stored module is not changed by the run's commands.
  EXPECT_EQ(static_cast<const e29_FakeFinder&>(*test.moduleRefE.get()).rollE, 0);
}

// Each step mends what the step before was refused for, so the messages also pin the order in
// which run() makes its checks.
TEST_F(DetectorTestTest, RefusalsAndStoredForm) {
  const std::string sig = "ert_Error void epi_DetectorTest::run() const:\n";
  EXPECT_EQ(errorText([&] { test.run(); }), sig + "no module defined");
  test.moduleRefE = ebs_IntObj(1);
  EXPECT_EQ(errorText([&] { test.run(); }), sig + "unknown module defined");
  finder({});
  EXPECT_EQ(errorText([&] { test.run(); }), sig + "no ground truth defined");
  test.groundTruthRefE = ebs_IntObj(1);
  EXPECT_EQ(errorText([&] { test.run(); }), sig + "unknown ground truth format");
  ebs_ObjectList truth;
  truth.add(ebs_ObjectSet());
  test.groundTruthRefE = truth;
  EXPECT_EQ(errorText([&] { test.run(); }), sig + "image file missing");
  // A refused run must not leave a partial report in the log.
  EXPECT_TRUE(log.bytes().empty());

  // 0.25 is exact in binary and short in decimal, so it can be compared for equality after the
  // text form too.
  test.maxFnrE = 0.25f;
  const std::string form = kernel_testing::text(test);
  EXPECT_NE(form.find("graph sim threshold = 0.5\nmax fpr =             "),
            std::string::npos)
      << form;
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    epi_DetectorTest back = roundTrip(test, kind);
    EXPECT_EQ(back.maxFnrE, 0.25f);
    EXPECT_FALSE(back.groundTruthRefE.empty());
  }
}

}  // namespace
