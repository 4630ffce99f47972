// The toolkit's handle to one data carrier: node queries on its landmark
// graph. Failures throw vtk_Error naming the method.

#ifndef FACE_SDK_INTERNAL_VTK_DCR_H_
#define FACE_SDK_INTERNAL_VTK_DCR_H_

#include <cstdint>
#include <memory>

#include "face/sdk/internal/landmark_carrier.h"
#include "face/sdk/internal/vtk_error.h"

class vtk_DCR {
 public:
  vtk_DCR();
  virtual ~vtk_DCR();
  vtk_DCR(const vtk_DCR&) = delete;
  vtk_DCR& operator=(const vtk_DCR&) = delete;

  // Nodes of the landmark graph; 0 when the carrier holds none.
  int32_t numberOfNodes() const;
  // The id and position of the node at `indexA`, which must lie in
  // 0 .. numberOfNodes() - 1. A carrier without a graph, or an index outside
  // it, throws.
  int32_t nodeID(int32_t indexA) const;
  float nodeXPosition(int32_t indexA) const;
  float nodeYPosition(int32_t indexA) const;

  const brambeth_vision_face_sdk::LandmarkCarrier& dcr() const {
    return *carrier_;
  }
  brambeth_vision_face_sdk::LandmarkCarrier& dcr() { return *carrier_; }

 private:
  // The node at `index`; throws with `signature` when there is none.
  const brambeth_vision_face_sdk::LandmarkNode& Node(
      int32_t index, const char* signature, const char* missing) const;

  std::unique_ptr<brambeth_vision_face_sdk::LandmarkCarrier> carrier_;
};

#endif  // FACE_SDK_INTERNAL_VTK_DCR_H_
