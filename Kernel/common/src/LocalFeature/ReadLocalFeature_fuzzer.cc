// Reads one object of any registered class, with the local-feature table
// registered, as text and as binary; patches read are placed on a small
// image and walked, specs read are turned, mirrored and overlapped, and
// opinions read give their global confidence; regression maps read
// expand and map three values; scorer modules read score a small carrier
// and classifier modules read answer their commands; cascades read (sequences
// included) evaluate a window of their size before and after a turn; hit
// loggers read collect and cluster a few hits, and tiled detectors read
// (with the test tracers registered) scan a small image when their grid and
// pyramid are small; patch image transforms, patch classifiers and
// switches read run on a small face image and graph when their sizes are
// modest; angle maps map a few angles; channel and advanced detectors of
// modest size scan a small image (whole, in a region, with a blind
// region); pose estimators, graph mergers and tracer revisors read run on a
// small face, and landmark detectors of modest size on a small image. The
// whole input is also
// applied as a configuration command to a recording cascade and, line by
// line, taken as a node registry for the left/right pairing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "Kernel/common/src/Basic/KeyedSet.h"
#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/Classifier/Modules.h"
#include "Kernel/common/src/FaceTopology/Topology.h"
#include "Kernel/common/src/FaceTopology/TopologyFit.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/LocalFeature/AdvancedDetector.h"
#include "Kernel/common/src/LocalFeature/AngleMap.h"
#include "Kernel/common/src/LocalFeature/ChannelDetector.h"
#include "Kernel/common/src/LocalFeature/Functions.h"
#include "Kernel/common/src/LocalFeature/HitLogger.h"
#include "Kernel/common/src/LocalFeature/LocalDetector.h"
#include "Kernel/common/src/LocalFeature/LocalTopologyLayerDetector.h"
#include "Kernel/common/src/LocalFeature/MclRegSclMap.h"
#include "Kernel/common/src/LocalFeature/PatchClassifiers.h"
#include "Kernel/common/src/LocalFeature/PatchImageTrafo.h"
#include "Kernel/common/src/LocalFeature/SelectiveGraphMerger.h"
#include "Kernel/common/src/LocalFeature/SingleLocalDetector.h"
#include "Kernel/common/src/LocalFeature/TracerRevisor.h"
#include "Kernel/common/src/LocalFeature/TwoPointPoseEstimator.h"
#include "Kernel/common/src/LocalFeature/TiledDetector.h"
#include "Kernel/common/src/LocalFeature/testing/FakeTracer.h"
#include "Kernel/common/src/LocalFeature/testing/RecordingFeature.h"
#include "Kernel/common/src/processing_modules/Types.h"

namespace {

// A 64 x 48 face image and a three-node face graph through the transforms,
// classifiers and switches read, when their patches and outputs are modest.
void classify(ebs_Object& objectA) {
  eim_ByteImage image;
  image.size(64, 48);
  for (int32 i = 0; i < image.size(); ++i) image.arrPtrE[i] = static_cast<uint8>(i * 13 % 251);
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 3; ++i) {
    graph.addNode();
    graph.id(i, i);
    graph.position(i, ets_Float3DVec(20.0f + 12 * (i % 2), 15.0f + 10 * i, 0));
  }
  auto small = [](const vlf_PatchSize& sizeA, int32 borderA) {
    return sizeA.widthE <= 32 && sizeA.heightE <= 32 && borderA <= 4;
  };
  if (auto* trafo = dynamic_cast<vlf_PatchImageTrafo*>(&objectA)) {
    if (trafo->widthE > 64 || trafo->heightE > 64) return;
    eim_ByteImage out;
    out.size(16, 16);
    egp_SpatialGraph outGraph;
    trafo->process(image, graph, out, outGraph);
  } else if (auto* bin = dynamic_cast<vlf_BinClassifier*>(&objectA)) {
    if (small(bin->patchSizeE, bin->borderE)) bin->process(image, graph);
  } else if (auto* sym = dynamic_cast<vlf_BinSymClassifier*>(&objectA)) {
    if (small(sym->patchSizeE, sym->borderE)) sym->process(image, graph);
  } else if (auto* multi = dynamic_cast<vlf_MultiClassifier*>(&objectA)) {
    if (!small(multi->patchSizeE, multi->borderE)) return;
    ebs_FloatArr values;
    int32 best = -1;
    float score = 0;
    multi->process(image, graph, values, &best, &score);
  } else if (auto* s = dynamic_cast<vcl_Switch*>(&objectA)) {
    s->process(image, graph);
  }
}

// Five landmarks of a small face around (20, 15).
egp_SpatialGraph face() {
  egp_SpatialGraph graph;
  const float points[5][3] = {{14, 10, 0}, {26, 10, 0}, {20, 15, 4}, {16, 21, 0}, {24, 21, 0}};
  for (int32 i = 0; i < 5; ++i) {
    graph.addNode();
    graph.id(i, i);
    graph.position(i, ets_Float3DVec(points[i][0], points[i][1], points[i][2]));
  }
  return graph;
}

// Whether every XY position of a graph lies within +-limitA.
bool within(const egp_SpatialGraph& graphA, float limitA) {
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    const ets_Float3DVec& p = graphA.position(i);
    if (!(std::fabs(p.xE) <= limitA && std::fabs(p.yE) <= limitA)) return false;
  }
  return true;
}

// Landmark detectors of modest size run on a small textured image: the
// scan detector and the single-feature detector from the five-node face,
// the topology detector from its own topology placed in the image.
void landmarks(vde_LocalDetector& detectorA) {
  eim_ByteImage image;
  image.size(48, 40);
  for (int32 i = 0; i < 48 * 40; ++i) image.arrPtrE[i] = static_cast<uint8>((i * 23) ^ (i >> 4));
  egp_SpatialGraph in = face();
  if (auto* local = dynamic_cast<vlf_LocalDetector*>(&detectorA)) {
    const auto* ref = dynamic_cast<const egp_SpatialGraph*>(local->refGraphE.get());
    if (ref == nullptr || !within(*ref, 64) || local->scanNodesE.size() > 16 ||
        local->patchSizeE.widthE > 32 || local->patchSizeE.heightE > 32 ||
        local->scanWidthE > 32 || local->scanHeightE > 32) {
      return;
    }
    for (int32 i = 0; i < local->scanNodesE.size(); ++i) {
      const ets_Float2DVec& p = local->scanNodesE[i];
      if (!(std::fabs(p.xE) <= 64 && std::fabs(p.yE) <= 64)) return;
    }
  } else if (auto* single = dynamic_cast<vlf_SingleLocalDetector*>(&detectorA)) {
    const auto* ref = dynamic_cast<const egp_SpatialGraph*>(single->refGraphE.get());
    if (ref == nullptr || !within(*ref, 64) || !(single->minScaleE >= 0.5f) ||
        !(single->maxScaleE <= 8) || !(single->scaleStepE >= 1.1f)) {
      return;
    }
  } else if (auto* topo = dynamic_cast<vlf_LocalTopologyLayerDetector*>(&detectorA)) {
    const auto* topology = dynamic_cast<const vtp_Topology*>(topo->topologyE.get());
    if (topology == nullptr || topology->size() > 12 || topo->layerArrE.size() > 3) return;
    for (int32 i = 0; i < topo->layerArrE.size(); ++i) {
      const auto& layer =
          static_cast<const vlf_LocalTopologyLayer&>(*topo->layerArrE.objectPtr(i).ptr());
      if (layer.scanWidthE > 24 || layer.scanHeightE > 24) return;
      // The fit's own iteration count is its read fuzzer's business; long
      // runs here would only test the clock.
      const auto* fit = dynamic_cast<const vtp_TopologyFit*>(layer.topologyFitE.get());
      if (fit != nullptr && fit->rigidIterationsE > 20) return;
      vtp_Topology scaled(*topology);
      scaled.scale(layer.refDistanceE);
      if (!within(scaled.graph(), 40)) return;
      if (i == 0) {
        in = scaled.graph();
        in.moveXY(ets_Float2DVec(24, 20), ebs_BitField(0xFFFFFFFFu));
      }
    }
  } else {
    return;
  }
  egp_SpatialGraph out;
  detectorA.process(image, in, out);
}

void run(ebs_Object& objectA) {
  if (auto* patch = dynamic_cast<vlf_Patch*>(&objectA)) {
    eim_ByteImage image;
    image.size(16, 12);
    for (int32 i = 0; i < 16 * 12; ++i) image.arrPtrE[i] = static_cast<uint8>(i * 13);
    ebs_IntArr sum, sq;
    vlf_Patch placed;
    placed.create(image, sum, sq);
    // The stored size, clamped into the image.
    placed.widthE = patch->widthE >= 1 && patch->widthE <= 16 ? patch->widthE : 4;
    placed.heightE = patch->heightE >= 1 && patch->heightE <= 12 ? patch->heightE : 4;
    placed.move(patch->xE, patch->yE);
    do {
      placed.explicitInvDev();
      placed.slack();
    } while (placed.moveRight());
    patch->move(1, 1);  // no buffers: the place alone
    patch->explicitInvDev();
  } else if (auto* specs = dynamic_cast<vlf_Specs*>(&objectA)) {
    specs->rotate(90);
    specs->mirror(0);
    specs->mirror(90);
    specs->rollOverlap(specs->rollE, 30);
    specs->inside(0, 0, 0, 1);
  } else if (auto* map = dynamic_cast<vlf_AngleMap*>(&objectA)) {
    for (float x : {-120.0f, -30.0f, 0.0f, 15.0f, 89.0f, 400.0f}) map->map(x);
  } else if (auto* detector = dynamic_cast<vlf_ChannelDetector*>(&objectA)) {
    // Models of modest size scan a small textured image.
    if (detector->patchWidth() > 48 || detector->patchHeight() > 48 ||
        !(detector->scaleStepE >= 1.1f) || !(detector->minDefaultScaleE >= 0.5f) ||
        detector->borderWidthE > 16 || detector->featureListE.size() > 8 ||
        detector->channelInstructionsE.size() > 8) {
      return;
    }
    eim_ByteImage image;
    image.size(64, 48);
    for (int32 i = 0; i < 64 * 48; ++i) image.arrPtrE[i] = static_cast<uint8>((i * 37) ^ (i >> 3));
    vde_DetInfoArr out;
    detector->process(image, ets_IntRect(), out);
    detector->process(image, ets_IntRect(3, 2, 60, 44), out);
  } else if (auto* advanced = dynamic_cast<vlf_AdvancedDetector*>(&objectA)) {
    if (advanced->patchWidth() > 48 || advanced->patchHeight() > 48 ||
        !(advanced->scaleStepE >= 1.1f) || advanced->borderWidthE > 16 ||
        advanced->preChannelsE.featureListE.size() > 4 ||
        advanced->mainChannelsE.featureListE.size() > 4) {
      return;
    }
    eim_ByteImage image;
    image.size(64, 48);
    for (int32 i = 0; i < 64 * 48; ++i) image.arrPtrE[i] = static_cast<uint8>((i * 37) ^ (i >> 3));
    advanced->addBlindRegion(ets_IntRect(10, 10, 30, 30));
    vde_DetInfoArr out;
    advanced->process(image, ets_IntRect(), out);
    egp_SpatialGraph graph;
    advanced->createGraph(out[0], image, graph, nullptr);
  } else if (auto* opinion = dynamic_cast<vlf_Opinion*>(&objectA)) {
    opinion->globalConfidence();
  } else if (auto* feature = dynamic_cast<vlf_Feature*>(&objectA)) {
    // A cascade read is evaluated on a window of its size (when small), then
    // turned and mirrored and evaluated again.
    const int32 w = feature->patchWidth();
    const int32 h = feature->patchHeight();
    if (w < 1 || w > 48 || h < 1 || h > 48 || feature->atoms() > 4096) return;
    eim_ByteImage image;
    image.size(48, 48);
    for (int32 i = 0; i < 48 * 48; ++i) image.arrPtrE[i] = static_cast<uint8>(i * 29 + (i >> 4));
    ebs_IntArr sum, sq;
    vlf_Patch window;
    window.create(image, sum, sq);
    window.widthE = w;
    window.heightE = h;
    vlf_Opinion o;
    feature->evaluate(window, o);
    feature->evaluate(window);
    feature->evaluate(window, window.explicitInvDev(), o);
    feature->activity(window);
    feature->roll(90);
    feature->mirror(0);
    feature->checkIntegrity();
    std::swap(window.widthE, window.heightE);
    feature->evaluate(window, o);
  } else if (auto* estimator = dynamic_cast<vlf_TwoPointPoseEstimator*>(&objectA)) {
    ets_Float3DMat pose;
    estimator->process(face(), pose);
  } else if (auto* merger = dynamic_cast<vlf_SelectiveGraphMerger*>(&objectA)) {
    egp_SpatialGraph other = face();
    other.position(2, ets_Float3DVec(21, 16, 3));
    egp_SpatialGraph out = merger->merge(face(), other);
    merger->merge(out, face(), out);
  } else if (auto* revisor = dynamic_cast<vlf_TracerRevisor*>(&objectA)) {
    eim_ByteImage image;
    image.size(40, 30);
    for (int32 i = 0; i < 40 * 30; ++i) image.arrPtrE[i] = static_cast<uint8>(i * 11 % 190);
    image.arrPtrE[15 * 40 + 20] = 255;
    egp_SpatialGraph out;
    revisor->process(image, face(), out);
    revisor->registerShared(image);
    revisor->clearShared(image);
  } else if (auto* scorer = dynamic_cast<vcl_ScorerModule*>(&objectA)) {
    // A carrier with a face graph, light, age and one attribute.
    epi_CommonDCR carrier;
    carrier.set(epi_MAIN_SPATIAL_GRAPH, face());
    ets_FloatVec light;
    light.size(4, false);
    for (int32 i = 0; i < 4; ++i) light[i] = 0.25f * static_cast<float>(i);
    carrier.set(epi_LIGHT_INFO, light);
    carrier.set(epi_AGE, ebs_FloatObj(30));
    ebs_ObjectSSet attributes;
    attributes.setFloat("smile", 0.5f);
    carrier.set(epi_ATTRIBUTES, attributes);
    carrier.ready(true);
    scorer->in(carrier);
  } else if (auto* multiModule = dynamic_cast<vcl_MultiClassifierModule*>(&objectA)) {
    multiModule->execute("get number of classes", nullptr);
    for (int32 i = -1; i < 4; ++i) {
      multiModule->execute("get class type", &i);
      multiModule->execute("get class tag", &i);
    }
  } else if (auto* binModule = dynamic_cast<vcl_BinClassifierModule*>(&objectA)) {
    binModule->execute("get class tag", nullptr);
  } else if (auto* regression = dynamic_cast<vlf_MclRegSclMap*>(&objectA)) {
    // Three values, expanded and mapped, when the order is modest.
    if (regression->orderE > 64) return;
    ets_FloatVec in;
    in.size(3, false);
    for (int32 i = 0; i < 3; ++i) in[i] = 0.5f * static_cast<float>(i) - 0.25f;
    ets_FloatVec powers;
    regression->fMap(in, powers);
    regression->fPrd(in, powers);
    regression->map(in);
  } else if (auto* logger = dynamic_cast<vlf_HitLogger*>(&objectA)) {
    for (int32 i = 0; i < 12; ++i) {
      logger->log(vlf_Hit(ets_Float2DVec(static_cast<float>(i % 5), static_cast<float>(i / 3)),
                          static_cast<float>((i * 7) % 4)));
    }
    for (int32 c = logger->cluster() - 1; c >= 0; --c) logger->avgHit(c);
  } else if (dynamic_cast<vlf_PatchImageTrafo*>(&objectA) != nullptr ||
             dynamic_cast<vcl_BinClassifier*>(&objectA) != nullptr ||
             dynamic_cast<vcl_MultiClassifier*>(&objectA) != nullptr ||
             dynamic_cast<vcl_Switch*>(&objectA) != nullptr) {
    classify(objectA);
  } else if (auto* detector = dynamic_cast<vlf_TiledDetector*>(&objectA)) {
    // Small grids and pyramids only: large ones would only test the clock
    // (the test tracer looks at every pixel of a level per position, and a
    // pyramid may enlarge the image five times).
    const vlf_PatchSize& tile = detector->tileSizeE;
    if (tile.widthE < 4 || tile.widthE > 64 || tile.heightE < 4 || tile.heightE > 64 ||
        detector->scalesPerOctaveE > 2) {
      return;
    }
    eim_ByteImage image;
    image.size(24, 18);
    for (int32 i = 0; i < 24 * 18; ++i) image.arrPtrE[i] = static_cast<uint8>(i * 7 % 200);
    image.arrPtrE[9 * 24 + 11] = 255;
    detector->addBlindRegion(ets_IntRect(3, 4, 9, 12));
    vde_DetInfoArr out;
    detector->process(image, ets_IntRect(2, 1, 22, 17), out);
    for (int32 i = 0; i < out.size(); ++i) {
      egp_SpatialGraph graph;
      detector->createGraph(out[i], graph);
      detector->convertConfidence(out[i].actE, 0.5f, 1.5f);
    }
  } else if (auto* landmark = dynamic_cast<vde_LocalDetector*>(&objectA)) {
    landmarks(*landmark);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  e18_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (!object.isNull()) run(*object);
    } catch (const ert_Error&) {
    }
  }
  const std::string text(reinterpret_cast<const char*>(dataA), sizeA);
  if (text.find('\0') == std::string::npos) {
    vlf_RecordingFeature feature;
    try {
      vlf_configure(feature, ebs_String(text.c_str()));
    } catch (const ert_Error&) {
    }
    ebs_IntAssoc assoc;
    try {
      size_t start = 0;
      int32 id = 0;
      while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        assoc.add(ebs_String(text.substr(start, end - start).c_str()), id++);
        start = end + 1;
      }
    } catch (const ert_Error&) {
    }
    try {
      vlf_leftRightIdMap(assoc);
      for (int32 i = 0; i < assoc.size(); ++i) vlf_mirrorId(assoc, assoc.key(i));
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
