/*
 * Copies landmark graphs into maps keyed by node id, walking the nodes by index; an empty graph
 * gives an empty map.
 */
#include "face/util/carrier_landmarks.h"

namespace brambeth_vision_face_util {

std::map<int, Vector3> GetFaceLandmarksFromLegacyDataCarrier(
    const vtk_DCR& dcr) {
  std::map<int, Vector3> landmarks;
  const int count = dcr.numberOfNodes();
  for (int i = 0; i < count; ++i) {
    landmarks[dcr.nodeID(i)] =
        Vector3(dcr.nodeXPosition(i), dcr.nodeYPosition(i), 0.0f);
  }
  return landmarks;
}

std::map<int, Vector3> GetFaceLandmarksFromDataCarrier(
    const brambeth_vision_face_sdk::DataCarrier& carrier) {
  std::map<int, Vector3> landmarks;
  const int count = carrier.NumberOfNodes();
  for (int i = 0; i < count; ++i) {
    const int id = carrier.NodeID(i);
    Vector3 position;
    // The position is asked for by id, unlike the toolkit getters above, which take the node's
    // index.
    carrier.GetNodePosition(id, &position.x, &position.y, &position.z);
    landmarks[id] = position;
  }
  return landmarks;
}

}  // namespace brambeth_vision_face_util
