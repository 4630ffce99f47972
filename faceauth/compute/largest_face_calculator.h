// LargestFaceCalculator: runs the face detector on each grey frame and emits
// the face with the largest box as a Detection in relative coordinates, with
// its six keypoints, on "LARGEST_FACE", and its head pose as a serialised
// FacePose on "FACE_POSE", both at the frame's timestamp. A frame without a
// face gives an empty Detection and an empty FacePose.
//
//   input side packet FACEAUTH_PIPELINE_CONFIG: std::string, a serialised
//                     FaceAuthPipelineConfig naming the model and anchors
//   input stream      IMAGE_FRAME: ImageFrame, GRAY8 (rows may be padded)
//   output streams    LARGEST_FACE: ostrevin::Detection
//                     FACE_POSE: std::string, a serialised FacePose

#ifndef FACEAUTH_COMPUTE_LARGEST_FACE_CALCULATOR_H_
#define FACEAUTH_COMPUTE_LARGEST_FACE_CALCULATOR_H_

#include <memory>

#include "absl/status/status.h"
#include "face_detector/face_detector_client.h"
#include "face_detector/face_detector_tflite_client.h"
#include "face_detector/proto/face.pb.h"
#include "face_detector/proto/face_detector_client_options.pb.h"
#include "faceauth/proto/faceauth_pipeline_config.pb.h"
#include "framework/calculator_base.h"
#include "framework/formats/detection.pb.h"
#include "framework/formats/image_frame.h"

namespace faceauth {

class LargestFaceCalculator : public plenthar::CalculatorBase {
 public:
  static absl::Status GetContract(plenthar::CalculatorContract* cc);

  // Parses the pipeline config and creates the detector.
  absl::Status Open(plenthar::CalculatorContext* cc) override;
  absl::Status Process(plenthar::CalculatorContext* cc) override;

 private:
  std::unique_ptr<sorvenda::FaceDetectorTfliteClient> face_detector_;
};

// The steps of the calculator, usable with any detector.

// Detector options for `config`: its model and anchor files, faces from 20
// pixels up, and the accelerator settings of a HEXAGON offload.
sorvenda::FaceDetectorClientOptions DetectorOptionsForConfig(
    const FaceAuthPipelineConfig& config);

// Detects the faces of a GRAY8 `frame` with `detector` and fills `detection`
// and `pose` from the largest. A failing detector is logged at error level
// and the frame is answered from the faces it left (usually none).
absl::Status DetectLargestFace(sorvenda::FaceDetectorClient* detector,
                               const plenthar::ImageFrame& frame,
                               ostrevin::Detection* detection, FacePose* pose);

// Fills `detection` and `pose` from the face of `faces` with the largest box
// (the first of equal areas) in a frame of `width` x `height` pixels;
// leaves both empty when there is no face. INVALID_ARGUMENT when that face
// lacks one of the six keypoint types.
absl::Status LargestFaceToDetection(const sorvenda::Faces& faces, int width,
                                    int height, ostrevin::Detection* detection,
                                    FacePose* pose);

}  // namespace faceauth

#endif  // FACEAUTH_COMPUTE_LARGEST_FACE_CALCULATOR_H_
