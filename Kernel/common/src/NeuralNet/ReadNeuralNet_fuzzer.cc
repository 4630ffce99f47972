// Reads one object of any registered class, with the network table
// registered, as text and as binary; an 8-bit network read is run once on
// an input of its input area (when its areas are small); a float network
// likewise, and then its 8-bit twin, when it converts. A network feature is
// checked and evaluated on a patch of its size (when small); a network
// tracer evaluates way points inside and across the border of a small image
// (when its network's input is small); the other tracers (tile-merge,
// row-profile, sequences of them) are told a small tile grid and evaluate
// way points inside, across the border and off the image (when their
// networks and tiles are small); the 8-bit network detector runs on a small
// face image and graph (when its network's areas are small).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kernel/common/src/Basic/testing/FuzzRead.h"
#include "Kernel/common/src/LocalFeature/Feature.h"
#include "Kernel/common/src/NeuralNet/ClassRegistry.h"
#include "Kernel/common/src/NeuralNet/HmsTileMergeScanInt8Tracer.h"
#include "Kernel/common/src/NeuralNet/HmsTracer.h"
#include "Kernel/common/src/NeuralNet/Int8Net.h"
#include "Kernel/common/src/NeuralNet/Int8NetDetector.h"
#include "Kernel/common/src/NeuralNet/Net.h"
#include "Kernel/common/src/NeuralNet/NetTracer.h"
#include "Kernel/common/src/NeuralNet/TileMergeScanTracer.h"
#include "Kernel/common/src/NeuralNet/TracerSequence.h"

namespace {

bool small(const vin_ImageSize& areaA) {
  return areaA.wE >= 0 && areaA.hE >= 0 && areaA.wE <= 64 && areaA.hE <= 64;
}

void runInt8(const ebs_Object& objectA);

void runFeature(const vlf_Feature& featureA) {
  const vin_ImageSize size(featureA.patchWidth(), featureA.patchHeight());
  if (!small(size)) return;
  std::vector<uint8> pixels(size.wE * size.hE + 1);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8>(i * 37);
  vlf_Patch patch(size.wE, size.hE, size.wE, size.hE, size.wE + 1);
  patch.pixelsE = pixels.data();
  try {
    featureA.checkIntegrity();
  } catch (const ert_Error&) {
  }
  try {
    featureA.activity(patch);
  } catch (const ert_Error&) {
  }
  vlf_Opinion opinion;
  featureA.evaluate(patch, opinion);
}

void runTracer(const vin_NetTracer& tracerA) {
  const vlf_PatchSize size = tracerA.sampleSize();
  if (!small(vin_ImageSize(size.widthE, size.heightE))) return;
  eim_ByteImage image;
  image.size(40, 30);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = static_cast<uint8>(i * 37);
  vlf_WayPoint point;
  for (float x : {20.5f, 2.0f, 39.25f}) {
    point.reset(ets_Float2DVec(x, 15.0f));
    try {
      tracerA.evaluate(image, point);
    } catch (const ert_Error&) {
    }
  }
}

// A network that is none, or whose areas are small.
bool smallNet(const ebs_Object* netA) {
  if (netA == nullptr) return true;
  if (auto* net = dynamic_cast<const vin_Net*>(netA)) {
    return small(net->fArea()) && small(net->rArea());
  }
  if (auto* net = dynamic_cast<const vin_Int8Net*>(netA)) {
    return small(net->fArea()) && small(net->rArea());
  }
  return true;
}

bool smallTracer(const ebs_Object& tracerA, int32 depthA) {
  if (auto* t = dynamic_cast<const vin_NetTracer*>(&tracerA)) {
    return smallNet(t->netInUse()) && smallNet(t->netE.get());
  }
  if (auto* t = dynamic_cast<const vin_TileMergeScanTracer*>(&tracerA)) {
    return smallNet(t->tileNetE.get()) && smallNet(t->mergeNetE.get());
  }
  if (auto* t = dynamic_cast<const vin_TileMergeScanInt8Tracer*>(&tracerA)) {
    return smallNet(t->tileNet()) && smallNet(t->mergeNet());
  }
  if (auto* t = dynamic_cast<const vin_HmsTracer*>(&tracerA)) {
    return smallNet(t->netInUse()) && small(t->fAreaE);
  }
  if (auto* t = dynamic_cast<const vin_HmsTileMergeScanInt8Tracer*>(&tracerA)) {
    return smallNet(t->tileNet()) && smallNet(t->mergeNet()) && small(t->fAreaE);
  }
  if (auto* t = dynamic_cast<const vin_TracerSequence*>(&tracerA)) {
    if (depthA > 4 || t->tracerArrE.size() > 8) return false;
    for (int32 i = 0; i < t->tracerArrE.size(); ++i) {
      const ebs_Object* held = t->tracerArrE[i].get();
      if (held != nullptr && !smallTracer(*held, depthA + 1)) return false;
    }
    return true;
  }
  return false;
}

// A tile grid of a few tiles at the usual tile sizes (the tracers refuse
// the steps that are not theirs), then way points inside, across the
// border and beyond the grid.
void runScanTracer(vlf_Tracer& tracerA) {
  eim_ByteImage image;
  image.size(40, 30);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = static_cast<uint8>(i * 37);
  for (int32 step : {4, 8, 12, 16, 24}) {
    try {
      tracerA.initTiling(image, -step / 2, -step / 2, step, step, 40 / step, 30 / step);
    } catch (const ert_Error&) {
    }
  }
  vlf_WayPoint point;
  for (float x : {20.5f, 2.0f, 39.25f, -30.0f, 1e30f}) {
    point.reset(ets_Float2DVec(x, 15.0f));
    try {
      tracerA.evaluate(image, point);
    } catch (const ert_Error&) {
    }
  }
}

void runDetector(const vin_Int8NetDetector& detectorA) {
  const ebs_Object* held = detectorA.netE.get();
  auto* net = held != nullptr && held->is(vin_INT8_NET_ID) ? dynamic_cast<const vin_Int8Net*>(held)
                                                           : nullptr;
  if (net == nullptr || !small(net->fArea()) || !small(net->rArea())) return;
  eim_ByteImage image;
  image.size(48, 40);
  for (int32 i = 0; i < image.sizeE; ++i) image.arrPtrE[i] = static_cast<uint8>(i * 37);
  egp_SpatialGraph graph;
  const float nodes[][3] = {{0, 16, 18}, {1, 32, 18}, {2, 24, 26}};
  for (const auto& node : nodes) {
    const int32 i = graph.numberOfNodes();
    graph.addNode();
    graph.id(i, static_cast<int32>(node[0]));
    graph.position(i, ets_Float3DVec(node[1], node[2], 0));
  }
  vtp_Detection detection(detectorA.idArrE);
  detectorA.process(image, graph, detection);
}

void run(const ebs_Object& objectA) {
  if (objectA.is(vin_INT8_NET_DETECTOR_ID)) {
    runDetector(dynamic_cast<const vin_Int8NetDetector&>(objectA));
    return;
  }
  if (objectA.is(vin_NET_TRACER_ID)) {
    runTracer(dynamic_cast<const vin_NetTracer&>(objectA));
    return;
  }
  if (objectA.is(vlf_TRACER_ID)) {
    if (smallTracer(objectA, 0)) {
      // initTiling changes the tracer: a copy of its own.
      ebs_ObjectRef copy(objectA);
      runScanTracer(dynamic_cast<vlf_Tracer&>(*copy.get()));
    }
    return;
  }
  if (objectA.is(vlf_FEATURE_ID)) {
    runFeature(dynamic_cast<const vlf_Feature&>(objectA));
    return;
  }
  auto* net = dynamic_cast<const vin_Net*>(&objectA);
  if (net == nullptr) {
    runInt8(objectA);
    return;
  }
  if (!small(net->fArea()) || !small(net->rArea())) return;
  vin_Image in(net->fArea());
  for (int32 i = 0; i < in.sizeE; ++i) in.arrPtrE[i] = static_cast<float>(i % 7) * 0.25f - 0.75f;
  vin_Image out(net->rArea(), 0.0f);
  net->fwdMap(in, out);
  ebs_ObjectRef twin = net->convertToInt8();
  if (!twin.empty()) runInt8(*twin.get());
}

void runInt8(const ebs_Object& objectA) {
  auto* net = dynamic_cast<const vin_Int8Net*>(&objectA);
  if (net == nullptr || !small(net->fArea()) || !small(net->rArea())) return;
  vin_Int8Image in(net->fArea(), 0, -7);
  for (int32 i = 0; i < in.sizeE; ++i) *in[i] = static_cast<signed char>(i * 37);
  vin_Int8Image out(net->rArea(), 0, 0);
  ebs_ObjectStack stack;
  net->fwdMap(in, out, stack);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dataA, size_t sizeA) {
  vin_init();
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    try {
      ebs_ObjectPtr object = kernel_testing::readRewritten(dataA, sizeA, kind);
      if (!object.isNull()) run(*object);
    } catch (const ert_Error&) {
    }
  }
  return 0;
}
