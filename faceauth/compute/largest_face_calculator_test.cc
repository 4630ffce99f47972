/*
 * Checks the largest-face step at three depths: converting hand-built faces, answering a frame
 * when the detector fails, and running the whole calculator. The last part needs no graph: the
 * fixture supplies the state, streams and side packet of a context, and the config names a
 * synthetic model and anchors written to temporary files. Open has to run on that config before
 * frames go through Run, which calls Process and then checks and empties both output queues.
 */
#include "faceauth/compute/largest_face_calculator.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/logging_testing.h"
#include "framework/calculator_context.h"
#include "framework/calculator_contract.h"
#include "framework/calculator_registry_util.h"
#include "framework/calculator_state.h"
#include "framework/output_stream_shard.h"
#include "framework/packet.h"
#include "framework/packet_set.h"
#include "framework/packet_type.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tools/face_model/detector_model.h"
#include "tools/face_model/synthetic_face.h"

namespace faceauth {
namespace {

using ostrevin::Detection;
using plenthar::ImageFrame;
using sorvenda::Face;
using sorvenda::Faces;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Writes the bytes to a new temporary file and returns its path. mkstemp replaces the X's in
// place, so the name needs a writable array; deleting the file is left to the caller.
std::string WriteTemp(const std::string& bytes) {
  char path[] = "/tmp/largest_face_testXXXXXX";
  const int fd = mkstemp(path);
  FILE* f = fdopen(fd, "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

// A face with a box and the six keypoint landmarks (at the box's corners and
// centre, which is enough for the detection; the pose is not looked at).
Face MakeFace(float x_min, float y_min, float x_max, float y_max) {
  Face face;
  face.mutable_bounding_box()->set_x_min(x_min);
  face.mutable_bounding_box()->set_y_min(y_min);
  face.mutable_bounding_box()->set_x_max(x_max);
  face.mutable_bounding_box()->set_y_max(y_max);
  const Face::Landmark::Type types[] = {
      Face::Landmark::LEFT_EYE,         Face::Landmark::RIGHT_EYE,
      Face::Landmark::NOSE_TIP,         Face::Landmark::MOUTH_CENTER,
      Face::Landmark::LEFT_EAR_TRAGION, Face::Landmark::RIGHT_EAR_TRAGION};
  // Landmark i lies at (x_min + i, y_min + 2 * i), so the six differ in both coordinates and an
  // expectation can tell which one was read.
  for (int i = 0; i < 6; ++i) {
    Face::Landmark* landmark = face.add_landmark();
    landmark->set_type(types[i]);
    landmark->set_x(x_min + i);
    landmark->set_y(y_min + 2 * i);
  }
  return face;
}

TEST(LargestFaceToDetectionTest, RelativeBoxAndKeypointsOfTheLargestFace) {
  // The boxes are 10, 100 and 50 pixels a side. The largest is in the middle, so simply taking the
  // first or the last face would fail.
  Faces faces;
  *faces.add_face() = MakeFace(0, 0, 9, 9);
  *faces.add_face() = MakeFace(10, 20, 109, 119);
  *faces.add_face() = MakeFace(300, 300, 349, 349);
  Detection detection;
  FacePose pose;
  ASSERT_TRUE(LargestFaceToDetection(faces, 640, 480, &detection, &pose).ok());
  const ostrevin::LocationData& location = detection.location_data();
  EXPECT_EQ(location.format(), ostrevin::LocationData::RELATIVE_BOUNDING_BOX);
  EXPECT_FLOAT_EQ(location.relative_bounding_box().xmin(), 0.015625f);
  EXPECT_FLOAT_EQ(location.relative_bounding_box().ymin(), 20.0f / 480);
  // Box maxima are inclusive, so 10 to 109 is 109 - 10 + 1 = 100 pixels, and 100 / 640 = 0.15625.
  EXPECT_FLOAT_EQ(location.relative_bounding_box().width(), 0.15625f);
  EXPECT_FLOAT_EQ(location.relative_bounding_box().height(), 100.0f / 480);
  ASSERT_EQ(location.relative_keypoints_size(), 6);
  // Keypoint 3 is the mouth centre, made at (10 + 3, 20 + 2 * 3) = (13, 26). Keypoints are
  // relative to the frame, not to the box.
  EXPECT_FLOAT_EQ(location.relative_keypoints(3).x(), 13.0f / 640);
  EXPECT_FLOAT_EQ(location.relative_keypoints(3).y(), 26.0f / 480);
  EXPECT_TRUE(pose.has_yaw());
}

TEST(LargestFaceToDetectionTest, EqualAreasKeepTheFirst) {
  // Both boxes are 51 x 51 pixels. The winner shows in xmin: 100 for the first, 300 for the
  // second.
  Faces faces;
  *faces.add_face() = MakeFace(100, 100, 150, 150);
  *faces.add_face() = MakeFace(300, 50, 350, 100);
  Detection detection;
  FacePose pose;
  ASSERT_TRUE(LargestFaceToDetection(faces, 640, 480, &detection, &pose).ok());
  EXPECT_FLOAT_EQ(detection.location_data().relative_bounding_box().xmin(),
                  100.0f / 640);
}

TEST(LargestFaceToDetectionTest, NoFaceGivesEmptyDetectionAndPose) {
  Detection detection;
  // Both outputs start with old content, so the size checks below prove that they are cleared and
  // not just left alone.
  detection.add_label("stale");
  FacePose pose;
  pose.set_yaw(3);
  ASSERT_TRUE(
      LargestFaceToDetection(Faces(), 640, 480, &detection, &pose).ok());
  EXPECT_FALSE(detection.has_location_data());
  EXPECT_EQ(detection.ByteSizeLong(), 0u);
  EXPECT_EQ(pose.ByteSizeLong(), 0u);
}

TEST(LargestFaceToDetectionTest, KeypointScan) {
  struct Case {
    const char* name;
    // Edits the landmarks of the face made by MakeFace.
    void (*edit)(Face*);
    bool ok;
  };
  // Each edit works on a fresh MakeFace, whose landmarks 0 to 5 are left eye, right eye, nose tip,
  // mouth centre, left ear and right ear. The first case removes the nose tip and leaves five.
  const Case cases[] = {
      {"a missing type",
       [](Face* f) { f->mutable_landmark()->DeleteSubrange(2, 1); }, false},
      // Six landmarks of the types are counted, but one type is missing.
      {"a duplicate in place of a type",
       [](Face* f) { f->mutable_landmark(5)->set_type(Face::Landmark::LEFT_EYE); },
       false},
      {"other types are skipped",
       [](Face* f) {
         Face::Landmark* other = f->add_landmark();
         other->set_type(Face::Landmark::LOWER_LIP);
         // The two swaps put the lower lip first, the left eye at index 1 and the right eye last,
         // at index 6. A scan that stopped after six landmarks of whatever type would miss the
         // right eye.
         f->mutable_landmark()->SwapElements(0, 6);
         f->mutable_landmark()->SwapElements(6, 1);
       },
       true},
      // The scan ends after six; a later landmark of a type is not read.
      {"landmarks after the sixth are not read",
       [](Face* f) {
         Face::Landmark* late = f->add_landmark();
         late->set_type(Face::Landmark::LEFT_EYE);
         // Far from the real left eye at x 10, so reading this one would turn the first keypoint
         // from 10 / 640 into 600 / 640.
         late->set_x(600);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Faces faces;
    Face* face = faces.add_face();
    *face = MakeFace(10, 10, 60, 60);
    c.edit(face);
    Detection detection;
    FacePose pose;
    const absl::Status status =
        LargestFaceToDetection(faces, 640, 480, &detection, &pose);
    if (c.ok) {
      EXPECT_TRUE(status.ok()) << status;
      // The first keypoint is the face's first LEFT_EYE (at x_min + 0).
      EXPECT_FLOAT_EQ(
          detection.location_data().relative_keypoints(0).x(), 10.0f / 640);
    } else {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
      EXPECT_EQ(status.message(), "Not enough landmarks detected by the model.");
    }
  }
}

TEST(DetectorOptionsTest, FromPipelineConfig) {
  FaceAuthPipelineConfig config;
  config.mutable_model_config()->set_facessd_tflite_path("/m/model.tflite");
  config.mutable_model_config()->set_facessd_anchor_path("/m/anchors.pb");
  config.set_hw_offload(QUENBY);
  sorvenda::FaceDetectorClientOptions options =
      DetectorOptionsForConfig(config);
  EXPECT_EQ(options.model_file(), "/m/model.tflite");
  EXPECT_EQ(options.anchor_file(), "/m/anchors.pb");
  EXPECT_EQ(options.min_face_size(), 20u);
  // Tested with has_, because reading an unset message returns defaults and would hide whether the
  // field was filled.
  EXPECT_FALSE(options.has_compute_settings());

  config.set_hw_offload(HEXAGON);
  options = DetectorOptionsForConfig(config);
  const auto& settings = options.compute_settings().tflite_settings();
  EXPECT_EQ(settings.delegate(), acceleration::HEXAGON);
  EXPECT_EQ(settings.hexagon_settings().no_of_hexagon_instances_to_cache(), 5);
}

// A detector whose every run fails.
class FailingDetector : public sorvenda::FaceDetectorClient {
 public:
  absl::Status DetectResizedAndRotatedFaces(const uint8_t*, int, int,
                                            Faces*) override {
    return absl::InternalError("model run failed");
  }

 protected:
  int32_t InputDepth() const override { return 1; }
};

TEST(DetectLargestFaceTest, DetectorFailureIsLoggedAsAnErrorAndAnswered) {
  FailingDetector detector;
  ImageFrame frame(ostrevin::ImageFormat::GRAY8, 64, 48);
  frame.SetToZero();
  Detection detection;
  FacePose pose;
  base::testing::ScopedLogCapture capture;
  // A failed run still returns OK. The caller gets the same empty answer as for a frame without a
  // face, and only the log tells the two apart.
  ASSERT_TRUE(DetectLargestFace(&detector, frame, &detection, &pose).ok());
  EXPECT_EQ(detection.ByteSizeLong(), 0u);
  const std::vector<std::string> errors = capture.Messages(google::ERROR);
  // back() on an empty vector is undefined, so the test stops here if nothing was logged. Checking
  // the last message leaves room for earlier errors.
  ASSERT_FALSE(errors.empty());
  EXPECT_THAT(errors.back(), StartsWith("Facessd failed to detect faces."));
  EXPECT_THAT(errors.back(), HasSubstr("model run failed"));
  EXPECT_THAT(capture.Messages(google::INFO), IsEmpty());
}

// The calculator through a context, as a node of a graph would run it.
class LargestFaceCalculatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    model_path_ = new std::string(
        WriteTemp(face_model::BuildSyntheticFaceDetectorModel()));
    anchor_path_ =
        new std::string(WriteTemp(face_model::BuildDefaultAnchorLayers()));
  }
  static void TearDownTestSuite() {
    unlink(model_path_->c_str());
    unlink(anchor_path_->c_str());
    delete model_path_;
    delete anchor_path_;
  }

  LargestFaceCalculatorTest()
      : state_("largest_face", 1, "LargestFaceCalculator", node_, nullptr),
        inputs_(Map({"IMAGE_FRAME:gated_input"})),
        outputs_(Map({"LARGEST_FACE:output", "FACE_POSE:face_pose"})),
        side_packets_(Map({"FACEAUTH_PIPELINE_CONFIG:side_packet"})),
        context_(&state_, inputs_.TagMap(), outputs_.TagMap()) {
    detection_type_.Set<Detection>();
    string_type_.Set<std::string>();
    specs_[0].packet_type = &detection_type_;
    specs_[1].packet_type = &string_type_;
    for (auto& spec : specs_) {
      // Stream errors arrive through this callback and not through the status of Process, so they
      // are collected for a test to check at its end.
      spec.error_callback = [this](absl::Status s) { output_errors_.push_back(s); };
    }
    context_.Outputs().Tag("LARGEST_FACE").SetSpec(&specs_[0]);
    context_.Outputs().Tag("FACE_POSE").SetSpec(&specs_[1]);
    // The state gets the address of side_packets_, so SetConfig can still change the packet
    // afterwards, even between two calls of Open.
    state_.SetInputSidePackets(&side_packets_);
  }

  static std::shared_ptr<plenthar::tool::TagMap> Map(
      const std::vector<std::string>& names) {
    return plenthar::tool::TagMap::Create(names).value();
  }

  // Takes raw bytes and not a message, so a test can also hand over a config that does not parse.
  // It takes effect at the next Open.
  void SetConfig(const std::string& bytes) {
    side_packets_.Tag("FACEAUTH_PIPELINE_CONFIG") =
        plenthar::MakePacket<std::string>(bytes);
  }
  std::string BundledConfig() const {
    FaceAuthPipelineConfig config;
    config.mutable_model_config()->set_facessd_tflite_path(*model_path_);
    config.mutable_model_config()->set_facessd_anchor_path(*anchor_path_);
    return config.SerializeAsString();
  }

  // Runs Process on `frame` at `timestamp`; on success returns the two
  // output packets.
  absl::Status Run(ImageFrame frame, int64_t timestamp, Detection* detection,
                   std::string* pose) {
    const plenthar::Timestamp ts(timestamp);
    context_.Inputs().Tag("IMAGE_FRAME").AddPacket(
        plenthar::Adopt(new ImageFrame(std::move(frame))).At(ts), false);
    // The timestamp has to be in place while Process runs, since the outputs are expected to carry
    // it. It is popped after a failure too.
    context_.PushInputTimestamp(ts);
    const absl::Status status = calculator_.Process(&context_);
    context_.PopInputTimestamp();
    context_.Inputs().Tag("IMAGE_FRAME").ClearCurrentPacket();
    auto* faces = context_.Outputs().Tag("LARGEST_FACE").OutputQueue();
    auto* poses = context_.Outputs().Tag("FACE_POSE").OutputQueue();
    if (status.ok()) {
      EXPECT_EQ(faces->size(), 1u);
      EXPECT_EQ(poses->size(), 1u);
      // EXPECT does not stop the function, so this check keeps front() off an empty queue.
      if (faces->size() == 1 && poses->size() == 1) {
        EXPECT_EQ(faces->front().Timestamp(), ts);
        EXPECT_EQ(poses->front().Timestamp(), ts);
        *detection = faces->front().Get<Detection>();
        *pose = poses->front().Get<std::string>();
      }
    } else {
      EXPECT_TRUE(faces->empty());
      EXPECT_TRUE(poses->empty());
    }
    // Emptied on both paths, because the next Run expects exactly one packet in each queue.
    faces->clear();
    poses->clear();
    return status;
  }

  static ImageFrame Frame(int width, int height, const face_model::SyntheticFace* face) {
    // Rows are aligned to 4 bytes, so a grey row of 642 pixels takes 644 bytes, while one of 640
    // has no padding.
    ImageFrame frame(ostrevin::ImageFormat::GRAY8, width, height,
                     ImageFrame::kGlDefaultAlignmentBoundary);
    // Fills by row step and not by width, so the padding bytes are set as well.
    std::memset(frame.MutablePixelData(), 60,
                static_cast<size_t>(frame.WidthStep()) * height);
    if (face != nullptr) {
      face_model::DrawSyntheticFace(*face, frame.MutablePixelData(), width,
                                    height, frame.WidthStep());
    }
    return frame;
  }

  static std::string* model_path_;
  static std::string* anchor_path_;
  // The order of these members matters: state_ is built from node_, and context_ from state_ and
  // the tag maps of the two packet sets, so each must be declared after what it uses.
  ostrevin::CalculatorGraphConfig::Node node_;
  plenthar::CalculatorState state_;
  plenthar::PacketSet inputs_;   // only for its tag map
  plenthar::PacketSet outputs_;  // only for its tag map
  plenthar::PacketSet side_packets_;
  plenthar::CalculatorContext context_;
  plenthar::PacketType detection_type_;
  plenthar::PacketType string_type_;
  plenthar::OutputStreamSpec specs_[2];
  std::vector<absl::Status> output_errors_;
  LargestFaceCalculator calculator_;
};

std::string* LargestFaceCalculatorTest::model_path_ = nullptr;
std::string* LargestFaceCalculatorTest::anchor_path_ = nullptr;

TEST_F(LargestFaceCalculatorTest, RegisteredWithItsContract) {
  ostrevin::CalculatorGraphConfig::Node node;
  node.set_calculator("LargestFaceCalculator");
  node.add_input_stream("IMAGE_FRAME:gated_input");
  node.add_input_side_packet("FACEAUTH_PIPELINE_CONFIG:side_packet");
  node.add_output_stream("LARGEST_FACE:output");
  node.add_output_stream("FACE_POSE:face_pose");
  // Initialize reads the streams from the node, and the verification looks the calculator up by
  // its registered name. After that the contract holds the stream types, which the Validate calls
  // probe with sample packets.
  plenthar::CalculatorContract contract;
  ASSERT_TRUE(contract.Initialize(node).ok());
  ASSERT_TRUE(plenthar::VerifyCalculatorWithContract(
                  "", "LargestFaceCalculator", &contract)
                  .ok());
  EXPECT_TRUE(contract.Inputs().Tag("IMAGE_FRAME").Validate(
      plenthar::MakePacket<ImageFrame>()).ok());
  EXPECT_FALSE(contract.Outputs().Tag("LARGEST_FACE").Validate(
      plenthar::MakePacket<std::string>()).ok());
  EXPECT_TRUE(contract.Outputs().Tag("FACE_POSE").Validate(
      plenthar::MakePacket<std::string>()).ok());
  EXPECT_EQ(contract.GetInputStreamHandler(), "");
}

TEST_F(LargestFaceCalculatorTest, OpenNeedsAConfigAndAModel) {
  // The low three bits of the first byte are 7, which is no protobuf wire type, so the parse fails
  // at the first tag.
  SetConfig("\xff\xff not a message");
  absl::Status status = calculator_.Open(&context_);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Failed to serialize input pipeline config.");

  FaceAuthPipelineConfig missing;
  // This config parses and its anchor file exists, so the model file that cannot be opened is what
  // makes Open fail.
  missing.mutable_model_config()->set_facessd_tflite_path("/nonexistent.tflite");
  missing.mutable_model_config()->set_facessd_anchor_path(*anchor_path_);
  SetConfig(missing.SerializeAsString());
  EXPECT_FALSE(calculator_.Open(&context_).ok());
}

TEST_F(LargestFaceCalculatorTest, AnswersEveryFrame) {
  SetConfig(BundledConfig());
  ASSERT_TRUE(calculator_.Open(&context_).ok());

  // Widths that are not a multiple of 4 have padded rows; they are searched
  // like any other.
  for (int width : {640, 642}) {
    SCOPED_TRACE(width);
    const face_model::SyntheticFace face{402.0f, 211.0f, 64.0f};
    Detection detection;
    std::string pose_bytes;
    ASSERT_TRUE(Run(Frame(width, 480, &face), 1000 + width, &detection,
                    &pose_bytes)
                    .ok());
    const auto& box = detection.location_data().relative_bounding_box();
    // With a diameter of 64 the box should begin at 402 - 32 = 370 and 211 - 32 = 179. The margins
    // of 3 and 4 pixels allow for a detector that only estimates the box.
    const float r = face.diameter / 2;
    EXPECT_NEAR(box.xmin() * width, face.center_x - r, 3.0f);
    EXPECT_NEAR(box.ymin() * 480, face.center_y - r, 3.0f);
    EXPECT_NEAR(box.width() * width, face.diameter, 4.0f);
    EXPECT_NEAR(box.height() * 480, face.diameter, 4.0f);
    ASSERT_EQ(detection.location_data().relative_keypoints_size(), 6);
    // kLandmarkOffsets are in units of the radius from the face's centre; entry 3, component 1 is
    // the mouth's y.
    EXPECT_NEAR(detection.location_data().relative_keypoints(3).y() * 480,
                face.center_y + face_model::kLandmarkOffsets[3][1] * r, 4.0f);
    FacePose pose;
    ASSERT_TRUE(pose.ParseFromString(pose_bytes));
    EXPECT_TRUE(pose.has_yaw() && pose.has_pitch() && pose.has_roll());

    // Without a face: an empty detection and an empty pose, and OK.
    ASSERT_TRUE(
        Run(Frame(width, 480, nullptr), 2000 + width, &detection, &pose_bytes)
            .ok());
    EXPECT_EQ(detection.ByteSizeLong(), 0u);
    EXPECT_EQ(pose_bytes, "");
  }
  EXPECT_THAT(output_errors_, IsEmpty());

  // Only grey frames.
  Detection detection;
  std::string pose_bytes;
  // The detector is open and has answered frames, so the refusal comes from the format alone. Run
  // also checks that no packet went out.
  ImageFrame colour(ostrevin::ImageFormat::SRGB, 64, 48);
  colour.SetToZero();
  const absl::Status status = Run(std::move(colour), 3000, &detection, &pose_bytes);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "8 bit gray images are the only format supported. Please convert "
            "to grayscale before passing in the image.");
}

}  // namespace
}  // namespace faceauth
