// Reads one object of any registered class with the face-recognition table
// and everything it starts registered, runs the template converters,
// quality filters and live checks it reads over a small face, then reads
// the module's four enumerations through the checked reader, as text and as
// binary. A feature-vector creator that reads and whose work images, kernel
// banks and patches are small runs on a small textured face; its errors are
// expected, crashes and overruns are not.
// Clusterers read cluster, assign and pick subsets of twelve templates of a
// table relator (with image stamps); cluster relators read compare two
// small clusters. Toolkit graph creators read run over a carrier of a
// twelve-node graph; face finders read (generic, bit-image, multi-pose)
// take their roll and region commands.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/FaceRecognition/ClassRegistry.h"
#include "Kernel/common/src/FaceRecognition/Converter.h"
#include "Kernel/common/src/FaceRecognition/LiveCheckModule.h"
#include "Kernel/common/src/FaceRecognition/QualityFilter.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/FaceRecognition/DirectFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreatorArr.h"
#include "Kernel/common/src/FaceRecognition/Functions.h"
#include "Kernel/common/src/FaceRecognition/GaborFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/GradPhaseFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/HighResFeatureVectorCreator.h"
#include "Kernel/common/src/FaceRecognition/SimMapClusterRelator.h"
#include "Kernel/common/src/FaceRecognition/SowGrowClusterer.h"
#include "Kernel/common/src/FaceRecognition/SowGrowStampClusterer.h"
#include "Kernel/common/src/FaceRecognition/StdClusterRelator.h"
#include "Kernel/common/src/FaceRecognition/ToolkitGraphCreator.h"
#include "Kernel/common/src/FaceRecognition/Types.h"
#include "Kernel/common/src/FaceRecognition/MultiPoseFaceDetector.h"
#include "Kernel/common/src/FaceRecognition/VbfFaceFinder.h"
#include "Kernel/common/src/FaceRecognition/VdeFaceFinder.h"
#include "Kernel/common/src/FaceRecognition/testing/TableRelator.h"
#include "Kernel/common/src/SdkPlugins/FvcCatArr.h"
#include "Kernel/common/src/Stream/testing/ByteStreams.h"

namespace {

// A converter, quality filter or live check read from the bytes runs (twice,
// so that a live check's buffers turn over) on a 48 x 48 face whose
// landmarks are its own reference graph. Large work images, banks and
// buffers would only test the allocator and the clock.
bool small(int32 workWidthA, int32 gaborSizeA, const ebs_ObjectRef& refGraphA) {
  const auto* ref = dynamic_cast<const egp_SpatialGraph*>(refGraphA.get());
  return workWidthA <= 96 && gaborSizeA <= 48 &&
         (ref == nullptr || ref->numberOfNodes() <= 64);
}

void run(const ebs_Object& objectA) {
  const ebs_ObjectRef* refGraph = nullptr;
  if (const auto* cnv = dynamic_cast<const vfr_Converter*>(&objectA)) {
    if (!small(cnv->workWidthE, cnv->gaborParamE.size(), cnv->refGraphRefE)) return;
    refGraph = &cnv->refGraphRefE;
  } else if (const auto* live = dynamic_cast<const vfr_LiveCheckModule*>(&objectA)) {
    if (!small(live->workWidthE, live->gaborParamE.size(), live->refGraphE) ||
        live->bufSizeE > 16) {
      return;
    }
    refGraph = &live->refGraphE;
  } else if (const auto* filter = dynamic_cast<const vfr_QualityFilter*>(&objectA)) {
    if (!small(filter->workWidthE, 0, filter->refGraphE)) return;
    refGraph = &filter->refGraphE;
  } else {
    return;
  }
  const auto& module = dynamic_cast<const epi_Module&>(objectA);
  epi_CommonDCR dcr;
  eim_ByteImage image(48, 48, false);
  for (int32 i = 0; i < 48 * 48; ++i) image.pixels()[i] = static_cast<uint8>(i * 13);
  dcr.set(epi_MAIN_BYTE_IMAGE, image);
  if (const auto* ref = dynamic_cast<const egp_SpatialGraph*>(refGraph->get())) {
    dcr.set(epi_MAIN_SPATIAL_GRAPH, *ref);
  }
  dcr.set(epi_TOOLKIT_BOUNDING_BOX, ets_FloatRect(2, 3, 40, 45));
  dcr.imageID(1);
  for (int32 frame = 0; frame < 2; ++frame) {
    dcr.ready(true);
    try {
      module.in(dcr);
    } catch (const ert_Error&) {
    }
  }
}

// A reference graph of few nodes that the eye distance scales to a face of
// at most a few hundred pixels (or one the creator refuses at once).
bool smallReference(const ebs_ObjectRef& refA, float eyeDistanceA) {
  const auto* graph = dynamic_cast<const egp_SpatialGraph*>(refA.get());
  if (graph == nullptr) return true;
  if (graph->numberOfNodes() > 64) return false;
  const float d = vfr_eyeDistance(*graph);
  if (!(d > 0.0f)) return true;
  if (!(std::fabs(eyeDistanceA) <= 200.0f)) return false;
  const ets_FloatRect box = graph->boundingBoxXY(ebs_BitField(0xFFFFFFFFu));
  const float extent = std::fmax(box.vecMaxE.xE - box.vecMinE.xE,
                                 box.vecMaxE.yE - box.vecMinE.yE);
  return extent * std::fabs(eyeDistanceA) / d <= 256.0f;
}

// A bank of few kernels of moderate width.
bool smallBank(const egc_GaborParam& paramA) {
  if (paramA.size() > 48) return false;
  for (int32 i = 0; i < paramA.size(); ++i) {
    const float k = paramA.kArrE[i].norm();
    if (!(k >= 0.1f && k <= 3.2f && paramA.sigmaArrE[i] > 0.0f &&
          paramA.sigmaArrE[i] <= 8.0f && paramA.precisionArrE[i] > 0.0f &&
          paramA.precisionArrE[i] <= 4.0f)) {
      return false;
    }
  }
  return !paramA.compactE || (paramA.maximumE >= 0.1f && paramA.maximumE <= 3.2f &&
                              paramA.factorE >= 0.3f && paramA.factorE <= 1.0f);
}

bool smallCreator(const ebs_Object& objectA, int32 depthA) {
  if (depthA > 3) return false;
  if (const auto* c = dynamic_cast<const vfr_DirectFeatureVectorCreator*>(&objectA)) {
    return c->imageWidthE >= 0 && c->imageWidthE <= 64 &&
           smallReference(c->refGraphE, c->eyeDistanceE);
  }
  if (const auto* c = dynamic_cast<const vfr_GaborFeatureVectorCreator*>(&objectA)) {
    return c->workWidthE >= 0 && c->workWidthE <= 64 && smallBank(c->gaborParamE) &&
           smallReference(c->refGraphE, c->eyeDistanceE);
  }
  if (const auto* c = dynamic_cast<const vfr_GradPhaseFeatureVectorCreator*>(&objectA)) {
    return c->workWidthE >= 0 && c->workWidthE <= 64 && smallBank(c->gaborParamE) &&
           c->displacementsE <= 12 && smallReference(c->refGraphE, c->eyeDistanceE);
  }
  if (const auto* c = dynamic_cast<const vfr_HighResFeatureVectorCreator*>(&objectA)) {
    return c->patchWidthE <= 32 && c->frqProfileVecE.size() <= 1024 &&
           smallReference(c->refGraphE, c->eyeDistanceE);
  }
  const ebs_ObjectArr* members = nullptr;
  if (const auto* c = dynamic_cast<const vfr_FeatureVectorCreatorArr*>(&objectA)) {
    members = &c->arrE;
  } else if (const auto* c = dynamic_cast<const vcv_FvcCatArr*>(&objectA)) {
    members = &c->arrE;
  } else {
    return false;
  }
  if (members->size() > 4) return false;
  for (int32 i = 0; i < members->size(); ++i) {
    const ebs_Object* member = members->arrPtrE[i].get();
    if (member == nullptr || !smallCreator(*member, depthA + 1)) return false;
  }
  return true;
}

void runCreator(const vcv_FeatureVectorCreator& creatorA) {
  static eim_ByteImage face;
  static egp_SpatialGraph landmarks;
  if (face.widthE == 0) {
    face.size(48, 40);
    for (int32 i = 0; i < 48 * 40; ++i) face.arrPtrE[i] = static_cast<uint8>(i * 37 % 251);
    const float pos[5][2] = {{14, 12}, {34, 13}, {24, 22}, {18, 30}, {30, 30}};
    landmarks.numberOfNodes(5);
    for (int32 i = 0; i < 5; ++i) {
      landmarks.spatialNode(i).idE = i;
      landmarks.spatialNode(i).positionE = ets_Float3DVec(pos[i][0], pos[i][1], 0);
    }
  }
  ets_FloatVec vec;
  try {
    creatorA.process(face, landmarks, vec);
  } catch (const ert_Error&) {
  }
}

// Every clustering result numbers each template -1 or 0 and above.
void cluster(const ebs_Object& objectA) {
  const auto* clusterer = dynamic_cast<const evc_Clusterer*>(&objectA);
  const auto* clusterRelator = dynamic_cast<const evc_ClusterRelator*>(&objectA);
  if (clusterer == nullptr && clusterRelator == nullptr) return;
  vfr_TableRelator relator(12);
  relator.randomize(7);
  relator.stampsE = {1, 1, 2, 2, 3, 3, 4, 4, 0, 0, 5, 5};
  const ebs_ObjectArr cues = vfr_idCues(12);
  if (clusterRelator != nullptr) {
    ebs_ObjectArr a, b;
    for (int32 i = 0; i < 12; ++i) (i < 5 ? a : b).add(cues.object(i));
    try {
      clusterRelator->compareClusters(relator, a, b);
      clusterRelator->compareToCluster(
          relator, static_cast<const evc_Cue&>(a.object(0)), b);
    } catch (const ert_Error&) {
    }
    return;
  }
  ebs_IntArr ids;
  ids.size(12, false);
  ids.init(-1);
  ids[3] = 0;
  clusterer->createClusters(cues, relator, ids, -1, 2);
  for (int32 i = 0; i < 4; ++i) ids[i] = -1;
  clusterer->assignClusters(cues, relator, ids, 0.2f);
  for (int32 i = 0; i < 12; ++i) {
    if (ids[i] < -1) std::abort();
  }
  ebs_IntArr index;
  clusterer->createClusterSubSet(cues, relator, 5, index);
}

// The roll commands on a copy of a finder: the last one sets 49 steps.
template <class F>
void slantCommands(const F& finderA) {
  F copy(finderA);
  const float roll = 45;
  const float stepRange[2] = {7.5f, 200};
  const int32 region[4] = {0, 0, 10, 10};
  try {
    copy.execute("set roll", &roll);
  } catch (const ert_Error&) {
  }
  try {
    copy.execute("set region", region);
  } catch (const ert_Error&) {
  }
  copy.execute("set roll step range", stepRange);
  if (copy.slantStepsE != 49) std::abort();
}

void runModule(const ebs_Object& objectA) {
  if (const auto* creator = dynamic_cast<const vfr_ToolkitGraphCreator*>(&objectA)) {
    if (creator->idArrE.size() > 64) return;
    egp_SpatialGraph graph;
    for (int32 i = 0; i < 12; ++i) {
      graph.addNode();
      graph.id(i, i % 7);
      graph.groupBF(i, ebs_BitField(uint32(i)));
      graph.position(i, ets_Float3DVec(float(i * 3 % 11), float(i * 5 % 13), 0));
    }
    epi_CommonDCR dcr;
    dcr.set(epi_MAIN_SPATIAL_GRAPH, graph);
    dcr.ready(true);
    try {
      creator->in(dcr);
    } catch (const ert_Error&) {
    }
  }
  if (const auto* finder = dynamic_cast<const vfr_VdeFaceFinder*>(&objectA)) {
    slantCommands(*finder);
  }
  if (const auto* finder = dynamic_cast<const vfr_VbfFaceFinder*>(&objectA)) {
    slantCommands(*finder);
  }
  if (const auto* finder =
          dynamic_cast<const vfr_MultiPoseFaceDetector*>(&objectA)) {
    slantCommands(*finder);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vfr_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      const ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (!object.isNull()) {
        run(*object);
        cluster(*object);
        runModule(*object);
        const auto* creator = dynamic_cast<const vcv_FeatureVectorCreator*>(object.ptr());
        if (creator != nullptr && smallCreator(*creator, 0)) runCreator(*creator);
      }
    } catch (const ert_Error&) {
    }
    kernel_testing::ByteInStream in(
        std::string(reinterpret_cast<const char*>(dataA), sizeA), kind);
    try {
      vfr_SimType simType = vfr_RAW_SIM;
      vfr_SimNorm simNorm = vfr_SIM_NORM_MAX;
      vfr_CmplVecDataType parts = vfr_ABS_ONLY;
      vfr_GroupSimType group = vfr_GS_AVG;
      vfr_readChecked(in, simType);
      vfr_readChecked(in, simNorm);
      vfr_readChecked(in, parts);
      vfr_readChecked(in, group);
      vfr_read(in, simNorm);
      vfr_name(simNorm);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
