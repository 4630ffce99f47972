#include "face/sdk/internal/data_carrier.h"

#include "base/logging.h"

namespace brambeth_vision_face_sdk {

DataCarrier::DataCarrier() : carrier_(std::make_unique<LandmarkCarrier>()) {}

DataCarrier::~DataCarrier() = default;

int DataCarrier::NumberOfNodes() const {
  const auto* graph = carrier_->landmark_graph();
  return graph ? static_cast<int>(graph->size()) : 0;
}

int DataCarrier::NodeID(int index) const {
  const auto* graph = carrier_->landmark_graph();
  if (index < 0 || graph == nullptr ||
      static_cast<size_t>(index) >= graph->size()) {
    return -1;
  }
  return (*graph)[index].id;
}

bool DataCarrier::GetNodePosition(int id, float* x, float* y, float* z) const {
  const auto* graph = carrier_->landmark_graph();
  if (graph == nullptr) return false;
  for (const LandmarkNode& node : *graph) {
    if (node.id != id) continue;
    if (x != nullptr) *x = node.x;
    if (y != nullptr) *y = node.y;
    if (z != nullptr) *z = node.z;
    return true;
  }
  return false;
}

void DataCarrier::SetNodePosition(int id, float x, float y, float z,
                                  bool reset) const {
  if (reset) {
    carrier_->clear_landmark_graph();
    carrier_->mutable_landmark_graph();
  }
  if (carrier_->landmark_graph() == nullptr) {
    LOG(FATAL) << "No landmark graph contained in data carrier.";
  }
  auto* graph = carrier_->mutable_landmark_graph();
  LandmarkNode* target = nullptr;
  for (LandmarkNode& node : *graph) {
    if (node.id == id) {
      target = &node;
      break;
    }
  }
  if (target == nullptr) target = &graph->emplace_back();
  *target = LandmarkNode{id, x, y, z};
}

}  // namespace brambeth_vision_face_sdk
