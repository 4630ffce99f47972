// Landmark maps from the landmark graphs of the toolkit's and the face SDK's
// data carriers, keyed by node id.

#ifndef FACE_UTIL_CARRIER_LANDMARKS_H_
#define FACE_UTIL_CARRIER_LANDMARKS_H_

#include <map>

#include "face/sdk/internal/data_carrier.h"
#include "Kernel/common/src/Toolkit/DCR.h"
#include "face/util/face_geometry.h"

namespace brambeth_vision_face_util {

// Node positions in the image plane (z = 0); a later node with an id seen
// before replaces the earlier one.
std::map<int, Vector3> GetFaceLandmarksFromLegacyDataCarrier(
    const vtk_DCR& dcr);

// Node positions with their z.
std::map<int, Vector3> GetFaceLandmarksFromDataCarrier(
    const brambeth_vision_face_sdk::DataCarrier& carrier);

}  // namespace brambeth_vision_face_util

#endif  // FACE_UTIL_CARRIER_LANDMARKS_H_
