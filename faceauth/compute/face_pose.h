// Head pose of the largest face from the six keypoints the largest-face
// calculator writes: a fixed six-point reference head is fitted to them under
// a scaled orthographic projection and the angles of the fitted rotation are
// reported in degrees.

#ifndef FACEAUTH_COMPUTE_FACE_POSE_H_
#define FACEAUTH_COMPUTE_FACE_POSE_H_

#include "faceauth/proto/faceauth_pipeline_config.pb.h"
#include "framework/formats/location_data.pb.h"

namespace faceauth {

// `location_data` must hold six relative keypoints in the order LEFT_EYE,
// RIGHT_EYE, NOSE_TIP, MOUTH_CENTER, LEFT_EAR_TRAGION, RIGHT_EAR_TRAGION.
// The fit works in the frame's pixels, so the aspect ratio of the frame
// matters but not its scale. Never fails: without six keypoints the result
// has no field set (and a warning is logged); otherwise yaw, pitch and roll
// are all set.
FacePose ComputeFacePoseFromKeypoints(
    const ostrevin::LocationData& location_data, int image_width,
    int image_height);

}  // namespace faceauth

#endif  // FACEAUTH_COMPUTE_FACE_POSE_H_
