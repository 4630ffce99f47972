#include "faceauth/compute/face_pose.h"

#include <map>

#include "base/logging.h"
#include "face/util/face_geometry.h"
#include "face_detector/proto/face.pb.h"

namespace faceauth {
namespace {

using brambeth_vision_face_util::FaceShape;
using brambeth_vision_face_util::Vector3;
using Landmark = sorvenda::Face::Landmark;

// The human reference head reduced to the six keypoint types, in the order
// the keypoints come in.
constexpr int kNumKeypoints = 6;
const FaceShape kKeypointFaceShape = {
    {
        {Landmark::LEFT_EYE, -1.0f, -0.9704f, -0.1984f},
        {Landmark::RIGHT_EYE, 1.0f, -0.9704f, -0.1984f},
        {Landmark::NOSE_TIP, 0.0f, 0.1801f, -1.2607f},
        {Landmark::MOUTH_CENTER, 0.0f, 1.2112f, -0.5823f},
        {Landmark::LEFT_EAR_TRAGION, -2.2349f, 0.0892f, 2.2298f},
        {Landmark::RIGHT_EAR_TRAGION, 2.2336f, 0.0892f, 2.2298f},
    },
    kNumKeypoints,
    2.0f,
    -1,
    Vector3(0.0f, 0.0f, 1.6f),
};

constexpr double kPi = 3.14159265358979323846;

}  // namespace

FacePose ComputeFacePoseFromKeypoints(
    const ostrevin::LocationData& location_data, int image_width,
    int image_height) {
  FacePose pose;
  if (location_data.relative_keypoints_size() != kNumKeypoints) {
    LOG(WARNING) << "Location data does not have the expected set of keypoints";
    return pose;
  }
  const float width = static_cast<float>(image_width);
  const float height = static_cast<float>(image_height);
  // Keyed by landmark type: the fit pairs them with the shape's entries of
  // the same type, in the shape's order.
  std::map<int, Vector3> landmarks;
  for (int i = 0; i < kNumKeypoints; ++i) {
    const auto& keypoint = location_data.relative_keypoints(i);
    landmarks[kKeypointFaceShape.entries[i].type] =
        Vector3(keypoint.x() * width, keypoint.y() * height, 0.0f);
  }
  double pan = 0.0, tilt = 0.0, roll = 0.0;
  // The six reference points span three dimensions, so their covariance is
  // always invertible and the fit does not fail.
  if (!brambeth_vision_face_util::ComputeFacePose(kKeypointFaceShape,
                                                  landmarks, &pan, &tilt,
                                                  &roll)) {
    return pose;
  }
  pose.set_yaw(static_cast<float>(pan * 180.0 / kPi));
  pose.set_pitch(static_cast<float>(tilt * 180.0 / kPi));
  pose.set_roll(static_cast<float>(roll * 180.0 / kPi));
  return pose;
}

}  // namespace faceauth
