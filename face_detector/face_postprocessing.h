// Merging and filtering of detected faces: box overlap, greedy non-maximum
// suppression by score and a score threshold. Outputs are full copies of
// input faces; inputs are never changed. A face without a box counts as
// having the all-zero box.

#ifndef FACE_DETECTOR_FACE_POSTPROCESSING_H_
#define FACE_DETECTOR_FACE_POSTPROCESSING_H_

#include "face_detector/proto/face.pb.h"

namespace sorvenda {

// Intersection over union of the two boxes, in [0, 1]; 0 when either box
// has no area.
float ComputeIou(const Face& a, const Face& b);

// Clears `selected`, then keeps faces from the highest score down, dropping
// each one whose overlap with a face already kept is at least
// `iou_threshold`. Stops once `max_num_faces` faces are kept; the limit is
// tested after each candidate, so at least one face is kept from a
// non-empty input.
void PerformNms(float iou_threshold, float max_num_faces, const Faces& faces,
                Faces* selected);
void PerformNms(float iou_threshold, const Faces& faces, Faces* selected);

// Clears `selected`, then copies into it, in input order, every face whose
// score is at least `threshold`.
void ThresholdFaces(float threshold, const Faces& faces, Faces* selected);

}  // namespace sorvenda

#endif  // FACE_DETECTOR_FACE_POSTPROCESSING_H_
