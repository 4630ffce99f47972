/*
 * Turns a gray frame into the largest detected face, as a detection in relative coordinates, plus
 * its head pose. Opening the calculator parses the pipeline configuration and creates the
 * detector, which each later frame reuses. Processing a frame runs the detector, picks one face,
 * scales its box and keypoints by the frame size and passes the keypoints on to the pose fit. A
 * frame without a face still yields two packets, both holding empty messages.
 */
#include "faceauth/compute/largest_face_calculator.h"

#include <string>
#include <utility>

#include "base/logging.h"
#include "faceauth/compute/face_pose.h"
#include "framework/packet.h"
#include "mobile_acceleration/support_library/acceleration.pb.h"
#include "util/task/status_macros.h"

namespace faceauth {

using plenthar::ImageFrame;
using sorvenda::Face;
using sorvenda::Faces;

namespace {

// These tags form the calculator's interface: a graph has to use the same strings to connect to
// it.
constexpr char kPipelineConfigTag[] = "FACEAUTH_PIPELINE_CONFIG";
constexpr char kImageFrameTag[] = "IMAGE_FRAME";
constexpr char kLargestFaceTag[] = "LARGEST_FACE";
constexpr char kFacePoseTag[] = "FACE_POSE";

// Detector options that differ from the defaults.
constexpr int kMinFaceSize = 20;
constexpr int kHexagonInstancesToCache = 5;

// The keypoints a detection carries, in their order.
constexpr Face::Landmark::Type kKeypointTypes[] = {
    Face::Landmark::LEFT_EYE,         Face::Landmark::RIGHT_EYE,
    Face::Landmark::NOSE_TIP,         Face::Landmark::MOUTH_CENTER,
    Face::Landmark::LEFT_EAR_TRAGION, Face::Landmark::RIGHT_EAR_TRAGION,
};
// The pose fit expects six keypoints in the order of this table. With another count it would log a
// warning and return an empty pose.
constexpr int kNumKeypoints =
    static_cast<int>(sizeof(kKeypointTypes) / sizeof(kKeypointTypes[0]));

// Serves only to rank faces, so it leaves out the extra pixel that the reported extent includes. A
// face without a box counts as 0.
float BoxArea(const Face& face) {
  const Face::BoundingBox& box = face.bounding_box();
  return (box.x_max() - box.x_min()) * (box.y_max() - box.y_min());
}

}  // namespace

sorvenda::FaceDetectorClientOptions DetectorOptionsForConfig(
    const FaceAuthPipelineConfig& config) {
  sorvenda::FaceDetectorClientOptions options;
  options.set_anchor_file(config.model_config().facessd_anchor_path());
  options.set_model_file(config.model_config().facessd_tflite_path());
  options.set_min_face_size(kMinFaceSize);
  // For other values the compute settings stay unset.
  if (config.hw_offload() == HEXAGON) {
    acceleration::TFLiteSettings* settings =
        options.mutable_compute_settings()->mutable_tflite_settings();
    settings->set_delegate(acceleration::HEXAGON);
    settings->mutable_hexagon_settings()->set_no_of_hexagon_instances_to_cache(
        kHexagonInstancesToCache);
  }
  return options;
}

// Both outputs are cleared first, so nothing from an earlier frame remains. No faces gives OK with
// both empty; a chosen face that lacks a keypoint type gives an error, again with both empty.
absl::Status LargestFaceToDetection(const Faces& faces, int image_width,
                                    int image_height,
                                    ostrevin::Detection* detection,
                                    FacePose* pose) {
  detection->Clear();
  pose->Clear();
  if (faces.face_size() == 0) return absl::OkStatus();

  int largest = 0;
  float largest_area = BoxArea(faces.face(0));
  for (int i = 1; i < faces.face_size(); ++i) {
    const float area = BoxArea(faces.face(i));
    // The strict comparison lets the earlier of two equally large faces win.
    if (area > largest_area) {
      largest = i;
      largest_area = area;
    }
  }
  const Face face = faces.face(largest);

  // The sizes are divisors below, and a value of 0 or less ends the process. An empty face list
  // has already returned, so it never gets here.
  CHECK(image_width > 0);
  CHECK(image_height > 0);
  const float width = static_cast<float>(image_width);
  const float height = static_cast<float>(image_height);

  ostrevin::LocationData* location = detection->mutable_location_data();
  location->set_format(ostrevin::LocationData::RELATIVE_BOUNDING_BOX);
  // A face without a box can still be chosen, for instance when it is the only one; the detection
  // then carries keypoints but no box.
  if (face.has_bounding_box()) {
    const Face::BoundingBox& box = face.bounding_box();
    ostrevin::LocationData::RelativeBoundingBox* relative =
        location->mutable_relative_bounding_box();
    relative->set_xmin(box.x_min() / width);
    relative->set_ymin(box.y_min() / height);
    // The box's corners are both inside it: its extent is one pixel more
    // than their difference.
    relative->set_width((box.x_max() - box.x_min() + 1) / width);
    // With y_min 10, y_max 29 and a height of 480, the extent is (29 - 10 + 1) / 480 = 20 / 480.
    relative->set_height((box.y_max() - box.y_min() + 1) / height);
  }

  // The last landmark of each keypoint type wins; the scan ends after six
  // landmarks of these types, duplicates included.
  int slots[kNumKeypoints];
  // Holds the landmark index for each keypoint type, with -1 for a type not seen yet.
  for (int& slot : slots) slot = -1;
  int counted = 0;
  for (int i = 0; i < face.landmark_size() && counted < kNumKeypoints; ++i) {
    for (int k = 0; k < kNumKeypoints; ++k) {
      if (face.landmark(i).type() == kKeypointTypes[k]) {
        slots[k] = i;
        ++counted;
        break;
      }
    }
  }
  // The count alone is not enough, since it includes duplicates. Two LEFT_EYE landmarks and four
  // of other types make six, yet one slot is still -1.
  bool complete = counted == kNumKeypoints;
  for (int slot : slots) complete = complete && slot >= 0;
  if (!complete) {
    // The format and perhaps the box are already written; clearing keeps the caller from seeing
    // half a detection.
    detection->Clear();
    return absl::InvalidArgumentError(
        "Not enough landmarks detected by the model.");
  }
  // Goes through the slots, not the landmarks, so the keypoints come out in table order whatever
  // order the model reports. The pose fit tells them apart by position alone.
  for (int slot : slots) {
    ostrevin::LocationData::RelativeKeypoint* keypoint =
        location->add_relative_keypoints();
    keypoint->set_x(face.landmark(slot).x() / width);
    keypoint->set_y(face.landmark(slot).y() / height);
  }
  *pose = ComputeFacePoseFromKeypoints(*location, image_width, image_height);
  return absl::OkStatus();
}

absl::Status DetectLargestFace(sorvenda::FaceDetectorClient* detector,
                               const ImageFrame& frame,
                               ostrevin::Detection* detection, FacePose* pose) {
  // The detector is called below with one byte per pixel, so other formats are turned away before
  // it reads the pixels.
  if (frame.Format() != ostrevin::ImageFormat::GRAY8) {
    return absl::InvalidArgumentError(
        "8 bit gray images are the only format supported. Please convert to "
        "grayscale before passing in the image.");
  }
  Faces faces;
  // Rows may be padded (the runner's frames are aligned to 4 bytes): the
  // detector takes the row step.
  const absl::Status status =
      detector->Detect(frame.PixelData(), frame.Width(), frame.Height(),
                       /*bytes_per_pixel=*/1, frame.WidthStep(), &faces);
  if (!status.ok()) {
    // A failure, not a frame without a face: answer the frame all the same
    // so the flow limiter admits the next one.
    LOG(ERROR) << "Facessd failed to detect faces. " << status;
  }
  // Also runs after a failed detection; if the face list is empty then, the result is OK with an
  // empty detection and pose.
  return LargestFaceToDetection(faces, frame.Width(), frame.Height(),
                                detection, pose);
}

absl::Status LargestFaceCalculator::GetContract(
    plenthar::CalculatorContract* cc) {
  cc->InputSidePackets().Tag(kPipelineConfigTag).Set<std::string>();
  cc->Inputs().Tag(kImageFrameTag).Set<ImageFrame>();
  cc->Outputs().Tag(kLargestFaceTag).Set<ostrevin::Detection>();
  // The pose travels as serialized bytes, so a consumer has to parse the string back into a
  // FacePose.
  cc->Outputs().Tag(kFacePoseTag).Set<std::string>();
  return absl::OkStatus();
}

absl::Status LargestFaceCalculator::Open(plenthar::CalculatorContext* cc) {
  FaceAuthPipelineConfig config;
  // The side packet holds the configuration in serialized form. Bytes that do not parse stop the
  // calculator here, before a detector is created.
  if (!config.ParseFromString(
          cc->InputSidePackets().Tag(kPipelineConfigTag).Get<std::string>())) {
    return absl::InvalidArgumentError(
        "Failed to serialize input pipeline config.");
  }
  // A failure to create the detector is returned from here, so processing can rely on the pointer
  // being set.
  ASSIGN_OR_RETURN(face_detector_,
                   sorvenda::FaceDetectorTfliteClient::CreateFromOptions(
                       DetectorOptionsForConfig(config)));
  return absl::OkStatus();
}

absl::Status LargestFaceCalculator::Process(plenthar::CalculatorContext* cc) {
  const ImageFrame& frame = cc->Inputs().Tag(kImageFrameTag).Get<ImageFrame>();
  ostrevin::Detection detection;
  FacePose pose;
  // On an error this returns before either output is written: a wrong pixel format or an
  // incomplete set of keypoints sends no packets for the frame.
  RETURN_IF_ERROR(
      DetectLargestFace(face_detector_.get(), frame, &detection, &pose));
  const plenthar::Timestamp timestamp = cc->InputTimestamp();
  // Both packets carry the input's timestamp, which lets later steps match detection, pose and
  // frame. The detection is moved, as it is not needed afterwards.
  cc->Outputs().Tag(kLargestFaceTag).AddPacket(
      plenthar::MakePacket<ostrevin::Detection>(std::move(detection))
          .At(timestamp));
  cc->Outputs().Tag(kFacePoseTag).AddPacket(
      plenthar::MakePacket<std::string>(pose.SerializeAsString())
          .At(timestamp));
  return absl::OkStatus();
}

// Registers the class under its name, so that a graph configuration can create it.
REGISTER_CALCULATOR(LargestFaceCalculator);

}  // namespace faceauth
