// The face SDK's handle to one data carrier: node queries on its landmark
// graph. Broken preconditions end the process with a fatal log.

#ifndef FACE_SDK_INTERNAL_DATA_CARRIER_H_
#define FACE_SDK_INTERNAL_DATA_CARRIER_H_

#include <memory>

#include "face/sdk/internal/landmark_carrier.h"

namespace brambeth_vision_face_sdk {

class DataCarrier {
 public:
  DataCarrier();
  DataCarrier(const DataCarrier&) = delete;
  DataCarrier& operator=(const DataCarrier&) = delete;
  virtual ~DataCarrier();

  // Nodes of the landmark graph; 0 when the carrier holds none.
  int NumberOfNodes() const;
  // Id of the node at `index`; -1 for an index outside the graph or a
  // carrier without one.
  int NodeID(int index) const;
  // Writes the position of the first node with `id` into every non-null
  // output; false, with the outputs untouched, when there is no such node.
  bool GetNodePosition(int id, float* x, float* y, float* z) const;
  // Moves the node with `id` to (x, y, z), appending it when absent. With
  // `reset` the carrier's landmarks are first replaced by an empty graph;
  // without it the carrier must already hold one.
  void SetNodePosition(int id, float x, float y, float z, bool reset) const;

 private:
  std::unique_ptr<LandmarkCarrier> carrier_;
};

}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_DATA_CARRIER_H_
