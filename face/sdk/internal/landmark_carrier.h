// The part of a data carrier that the carrier handles read here: the
// landmark graph that detectors and landmarkers leave in it. A carrier may
// hold no graph at all, which differs from holding an empty one.

#ifndef FACE_SDK_INTERNAL_LANDMARK_CARRIER_H_
#define FACE_SDK_INTERNAL_LANDMARK_CARRIER_H_

#include <cstdint>
#include <optional>
#include <vector>

namespace brambeth_vision_face_sdk {

struct LandmarkNode {
  int32_t id = 0;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

class LandmarkCarrier {
 public:
  // Null when the carrier holds no landmark graph.
  const std::vector<LandmarkNode>* landmark_graph() const {
    return graph_ ? &*graph_ : nullptr;
  }
  // The graph, created empty when absent.
  std::vector<LandmarkNode>* mutable_landmark_graph() {
    if (!graph_) graph_.emplace();
    return &*graph_;
  }
  void clear_landmark_graph() { graph_.reset(); }

 private:
  std::optional<std::vector<LandmarkNode>> graph_;
};

}  // namespace brambeth_vision_face_sdk

#endif  // FACE_SDK_INTERNAL_LANDMARK_CARRIER_H_
