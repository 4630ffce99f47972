/*
 * Answers node queries by reading the carrier's landmark graph afresh on each call, so nothing is
 * cached here. The three getters go through one checked lookup, which turns a missing graph or a
 * bad index into an exception carrying the getter's signature.
 */
#include "face/sdk/internal/vtk_dcr.h"

using brambeth_vision_face_sdk::LandmarkCarrier;
using brambeth_vision_face_sdk::LandmarkNode;

vtk_DCR::vtk_DCR() : carrier_(std::make_unique<LandmarkCarrier>()) {}

vtk_DCR::~vtk_DCR() = default;

int32_t vtk_DCR::numberOfNodes() const {
  const auto* graph = carrier_->landmark_graph();
  // A missing graph counts as zero nodes, so a loop up to this count never reaches the lookup that
  // throws.
  return graph ? static_cast<int32_t>(graph->size()) : 0;
}

const LandmarkNode& vtk_DCR::Node(int32_t index, const char* signature,
                                  const char* missing) const {
  const auto* graph = carrier_->landmark_graph();
  if (graph == nullptr) throw vtk_Error("%s: %s", signature, missing);
  if (index < 0 || static_cast<size_t>(index) >= graph->size()) {
    // For an empty graph the range in the text reads 0 .. -1.
    throw vtk_Error("%s:\nnode index %d outside 0 .. %d", signature,
                    static_cast<int>(index),
                    static_cast<int>(graph->size()) - 1);
  }
  return (*graph)[index];
}

int32_t vtk_DCR::nodeID(int32_t indexA) const {
  return Node(indexA, "int32 vtk_DCR::nodeID( int32 indexA ) const",
              "no node ID information available")
      .id;
}

float vtk_DCR::nodeXPosition(int32_t indexA) const {
  return Node(indexA, "float vtk_DCR::nodeXPosition( int32 indexA ) const",
              "no position information available")
      .x;
}

float vtk_DCR::nodeYPosition(int32_t indexA) const {
  return Node(indexA, "float vtk_DCR::nodeYPosition( int32 indexA ) const",
              "no position information available")
      .y;
}
