// The readers of the feature and graph references the integral-image
// features store: besides a feature or a graph, a stored reference may hold
// a detector (or a collection of them), whose feature or graph stands in.
// Apart from SatFeature.cc so that the features do not include the
// detectors built on them.

#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/integral_image_detectors/PyramidSatDetector.h"
#include "Kernel/common/src/integral_image_detectors/SatDetector.h"
#include "Kernel/common/src/integral_image_detectors/SatFeature.h"

namespace {

// A copy of the feature a detector of the accepted classes holds; false for
// any other object.
bool detectorFeature(const ebs_Object& objectA, bool pyramidA,
                     ebs_ObjectRef& featureA) {
  if (objectA.is(vpf_SAT_DETECTOR_ID)) {
    featureA = dynamic_cast<const vpf_SatDetector&>(objectA).featureE;
    return true;
  }
  if (pyramidA && objectA.is(vpf_PYRAMID_SAT_DETECTOR_ID)) {
    featureA = dynamic_cast<const vpf_PyramidSatDetector&>(objectA).featureE;
    return true;
  }
  return false;
}

}  // namespace

void vpf_readFeatureRef(esm_InStream& inA, ebs_ObjectRef& refA,
                        const char* signatureA, bool pyramidDetectorsA) {
  ebs_ObjectRef read;
  read.read(inA);
  ebs_ObjectRef held;
  if (read.empty() || read.get()->is(vpf_FEATURE_ID)) {
    refA = read;
    return;
  }
  if (detectorFeature(*read.get(), pyramidDetectorsA, held)) {
    refA = held;
    return;
  }
  if (const auto* c = dynamic_cast<const ebs_ObjectCollection*>(read.get())) {
    ebs_ObjectArr arr;
    for (int32 i = 0; i < c->size(); ++i) {
      const ebs_ObjectPtr element = c->objectPtr(i);
      if (!element.isNull() &&
          detectorFeature(*element, pyramidDetectorsA, held)) {
        arr.add() = held;
      } else {
        arr.add().ptr(element);
      }
    }
    refA = arr;
    return;
  }
  inA.parseError("%s:\nreading feature object (%s)", signatureA,
                 read.get()->pid().nameE);
}

void vpf_SatFeature_readFeature(esm_InStream& inA, ebs_ObjectRef& refA) {
  vpf_readFeatureRef(inA, refA,
                     "void vpf_SatFeature_readFeature( esm_InStream& inA, "
                     "ebs_ObjectRef& refA )",
                     false);
}

void vpf_SatFeature_readGraph(esm_InStream& inA, ebs_ObjectRef& refA) {
  ebs_ObjectRef read;
  read.read(inA);
  if (read.empty() || read.get()->is(egp_SPATIAL_GRAPH_ID)) {
    refA = read;
    return;
  }
  if (read.get()->is(vpf_SAT_DETECTOR_ID)) {
    // Its stored graph, or none.
    const ebs_Object* graph =
        dynamic_cast<const vpf_SatDetector&>(*read.get()).refGraphE.get();
    if (graph != nullptr && graph->is(egp_SPATIAL_GRAPH_ID)) {
      refA = *graph;
    } else {
      refA.free();
    }
    return;
  }
  inA.parseError("%s:\nreading feature object (%s)",
                 "void vpf_SatFeature_readGraph( esm_InStream& inA, "
                 "ebs_ObjectRef& refA )",
                 read.get()->pid().nameE);
}
