/*
 * Runs a sequence of topology layers over one image, handing the graph and the detection record
 * from one layer to the next and adding up their confidences. Assignment ends in initFeatures,
 * which checks the layers' class and prepares them, and readData ends in assignment, so both leave
 * the layers prepared. Code that fills the public fields by hand has to call initFeatures itself
 * before process.
 */
#include "Kernel/common/src/LocalFeature/LocalTopologyLayerDetector.h"

#include "Kernel/common/src/Basic/IntAssoc.h"
#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceTopology/Detection.h"
#include "Kernel/common/src/FaceTopology/Topology.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"

vlf_LocalTopologyLayerDetector& vlf_LocalTopologyLayerDetector::operator=(
    const vlf_LocalTopologyLayerDetector& detectorA) {
  if (this == &detectorA) return *this;
  topologyE = detectorA.topologyE;
  idAssocE = detectorA.idAssocE;
  mirrorPanE = detectorA.mirrorPanE;
  layerArrE = detectorA.layerArrE;
  // Has to come last, since it works on the id assoc, mirror flag and layers copied just above.
  initFeatures();
  return *this;
}

void vlf_LocalTopologyLayerDetector::initFeatures() {
  // A null reference and an object of another class both end as a null pointer here, hence the one
  // message for both.
  const auto* assoc = dynamic_cast<const ebs_IntAssoc*>(idAssocE.get());
  if (assoc == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect idAssocE",
                    "void vlf_LocalTopologyLayerDetector::initFeatures()");
  }
  for (int32 i = 0; i < layerArrE.size(); ++i) {
    auto* layer = dynamic_cast<vlf_LocalTopologyLayer*>(layerArrE.objectPtr(i).ptr());
    if (layer == nullptr) {
      throw ert_Error("%s:\nlayer %i is no vlf_LocalTopologyLayer",
                      "void vlf_LocalTopologyLayerDetector::initFeatures()", i);
    }
    layer->initFeatures(mirrorPanE, *assoc);
  }
}

float vlf_LocalTopologyLayerDetector::process(const eim_Image& imageA,
                                              const egp_SpatialGraph& inGraphA,
                                              egp_SpatialGraph& outGraphA) const {
  const auto* topology = dynamic_cast<const vtp_Topology*>(topologyE.get());
  if (topology == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect topologyE",
                    "float vlf_LocalTopologyLayerDetector::process( const "
                    "eim_ByteImage& imageA, const egp_SpatialGraph& inGraphA, "
                    "egp_SpatialGraph& outGraphA ) const");
  }
  vtp_Detection detection(topology->idArrE);
  // The layers change this copy; outGraphA is written after the loop, so a layer that throws
  // leaves the caller's graph as it was.
  egp_SpatialGraph graph(inGraphA);
  float sum = 0;
  for (int32 i = 0; i < layerArrE.size(); ++i) {
    // The cast is unchecked and relies on the class test in initFeatures, which therefore has to
    // run again after a change to layerArrE.
    const auto& layer =
        static_cast<const vlf_LocalTopologyLayer&>(*layerArrE.objectPtr(i).ptr());
    eim_ByteImage bytes;
    bytes = imageA;
    sum += layer.process(bytes, *topology, graph, detection);
  }
  outGraphA = graph;
  const ets_Float3DVec row = outGraphA.principalMatE.xRow();
  // One factor scales the whole matrix: diag(2, 2, 2) has a first row of length 2 and becomes the
  // identity. A zero row is left alone, as it would mean dividing by zero.
  const float length = float(row.norm());
  if (length > 0) outGraphA.principalMatE *= 1.0f / length;
  return sum;
}

esm_OutStream& vlf_LocalTopologyLayerDetector::writeData(
    esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "topology =         ", topologyE);
  esm_writeAligned(outA, "id assoc =         ", idAssocE);
  esm_writeAligned(outA, "mirror pan =       ", mirrorPanE);
  esm_writeAligned(outA, "layer arr =        ", layerArrE);
  esm_endKeyedBlock(outA);
  return outA;
}

esm_InStream& vlf_LocalTopologyLayerDetector::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // The fields are copied one by one because the copy constructor would run initFeatures, which
  // throws while this detector has no id assoc.
  vlf_LocalTopologyLayerDetector read;
  read.topologyE = topologyE;
  read.idAssocE = idAssocE;
  read.mirrorPanE = mirrorPanE;
  read.layerArrE = layerArrE;
  esm_readKeyedBlock(inA, {esm_key("topology", read.topologyE),
                           esm_key("id assoc", read.idAssocE),
                           esm_key("mirror pan", read.mirrorPanE),
                           esm_key("layer arr", read.layerArrE)});
  for (int32 i = 0; i < read.layerArrE.size(); ++i) {
    const ebs_Object* layer = read.layerArrE.objectPtr(i).ptr();
    if (layer == nullptr || !layer->is(vlf_LOCAL_TOPOLOGY_LAYER_ID)) {
      inA.parseError("layer %i is no vlf_LocalTopologyLayer", i);
    }
  }
  *this = read;
  return inA;
}
