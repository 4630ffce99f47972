/*
 * Holds the processing shared by the creators that walk a cue model over an image, and the keyed
 * block that stores their settings. A run transforms the image, fits a map from the reference
 * graph to the sampling graph if the creator is mapped, and then calls the given feature function
 * at each cue. The results are joined into one vector, from which the confidence is taken before
 * the global map is applied. Two flags, mapped and patch, choose which settings are stored, and
 * must be the same for writing and reading.
 */
#include "Kernel/common/src/FeatureVector/ImageTrafoFrame.h"

#include "Kernel/common/src/Geometry/RBFMap.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"

// Copies one by one, so a setting added to the struct but not here would be lost when a creator is
// copied.
void vfv_ImageTrafoSettings::copySettings(const vfv_ImageTrafoSettings& settingsA) {
  imageTrafoE = settingsA.imageTrafoE;
  refGraphE = settingsA.refGraphE;
  refDistanceE = settingsA.refDistanceE;
  originIdE = settingsA.originIdE;
  cueModelE = settingsA.cueModelE;
  symmetrizeModelE = settingsA.symmetrizeModelE;
  localImgVecMapE = settingsA.localImgVecMapE;
  localVectorMapE = settingsA.localVectorMapE;
  confMapE = settingsA.confMapE;
  globalVectorMapE = settingsA.globalVectorMapE;
}

// Keeps the upper left 2 x 2 part of the surface rotation. For a tilted surface this part is no
// longer a rotation, and it becomes singular when the normal lies in the image plane.
ets_Float2DMat vfv_surfaceFrame2D(const vfv_CueInfo& infoA) {
  const ets_Float3DMat r = vfv_surfaceRotation(infoA.surfaceE);
  return ets_Float2DMat(r.m00E, r.m01E, r.m10E, r.m11E);
}

namespace {

// The object of refA as class T, checked on use: another class throws
// naming it.
template <class T>
const T* held(const ebs_ObjectRef& refA, const char* signatureA, const char* whatA,
              const char* expectedA) {
  // An empty reference is no error: the caller gets null and skips that map.
  const ebs_Object* object = refA.get();
  if (object == nullptr) return nullptr;
  const T* typed = dynamic_cast<const T*>(object);
  if (typed == nullptr) {
    throw ert_Error("%s:\ninvalid %s (%s). %s expected", signatureA, whatA, object->pid().nameE,
                    expectedA);
  }
  return typed;
}

}  // namespace

// Checks run in a fixed order: transform, reference graph, origin, distance, cue model, local map.
// The confidence and global maps are checked only when their turn comes, after the walk. outA is
// working space; vecA is written at the very end, so a throw leaves it alone as long as it is a
// different object from outA.
float vfv_runImageTrafoFrame(
    const char* signatureA, const vfv_ImageTrafoSettings& settingsA, bool mappedA,
    const eim_Image& imageA, const egp_SpatialGraph& graphA, bool reserveA,
    const std::function<void(const vfv_CueInfo&, const eim_ByteImage&, ets_FloatVec&)>& featureA,
    ets_FloatVec& outA, ets_FloatVec& vecA) {
  eim_ByteImage sampling;
  egp_SpatialGraph samplingGraph;
  if (const ebs_Object* trafoObject = settingsA.imageTrafoE.get()) {
    const auto* trafo = trafoObject->is(vde_IMAGE_TRAFO_ID)
                            ? dynamic_cast<const vde_ImageTrafo*>(trafoObject)
                            : nullptr;
    if (trafo == nullptr) {
      throw ert_Error("%s:\nInvalid image trafo (%s). vde_ImageTrafo expected", signatureA,
                      trafoObject->pid().nameE);
    }
    // Only a mapped run needs the transformed graph, as the target of the reference map.
    if (mappedA) {
      trafo->process(imageA, graphA, sampling, samplingGraph);
    } else {
      trafo->process(imageA, graphA, sampling);
    }
  } else {
    sampling = imageA;
    if (mappedA) samplingGraph = graphA;
  }

  ege_RBFMap2D refMap;
  if (mappedA) {
    if (settingsA.refGraphE.empty()) throw ert_Error("%s:\nref graph missing", signatureA);
    // Works on a copy, because scaling and moving would otherwise add up in the stored graph from
    // call to call.
    egp_SpatialGraph ref(*settingsA.refGraphE.get());
    const ebs_BitField all(0xFFFFFFFFu);
    // A negative id means that no origin is wanted. Other ids must exist, since the index found
    // here is used below to read a position.
    if (settingsA.originIdE >= 0 && ref.index(settingsA.originIdE) < 0) {
      throw ert_Error("%s:\noriginIdE (%i) on in ref graph", signatureA, settingsA.originIdE);
    }
    // A pair that cannot be measured, or a value that is no length, would
    // mirror or collapse the reference graph.
    const float d = settingsA.refDistanceE.distance3D(ref);
    const float value = settingsA.refDistanceE.valueE;
    // The tests are written as "not greater than 0" so that NaN is refused too; a plain "<= 0"
    // would let it through.
    if (!(d > 0.0f) || !(value > 0.0f)) {
      throw ert_Error(
          "%s:\nreference distance %g of nodes %i and %i cannot be scaled to %g",
          signatureA, double(d), settingsA.refDistanceE.id1E, settingsA.refDistanceE.id2E,
          double(value));
    }
    // Nodes 20 apart with a value of 40 give the factor 2.
    ref.scale(value / d, all);
    if (settingsA.originIdE >= 0) {
      // Has to follow the scaling, which can shift the origin node. Afterwards cue positions count
      // from that node.
      ref.move(ets_Float3DVec() - ref.position(ref.index(settingsA.originIdE)), all);
    }
    // Leads from reference coordinates to pixels of the sampling image. Cue positions of a mapped
    // creator are given in reference coordinates.
    refMap = egp_rbfMap2D(ref, samplingGraph, ets_LINEAR, ege_RBF_LINEAR);
  }

  const ebs_Object* modelObject = settingsA.cueModelE.get();
  if (modelObject == nullptr) throw ert_Error("%s:\ncue model missing", signatureA);
  const auto* model =
      modelObject->is(vfv_CUE_MODEL_ID) ? dynamic_cast<const vfv_CueModel*>(modelObject) : nullptr;
  if (model == nullptr) throw ert_Error("%s:\ninvalid cue model", signatureA);

  vfv_SymCueModel symmetrized;
  const vfv_CueModel* walked = model;
  if (settingsA.symmetrizeModelE) {
    // The symmetrizing model refers to the configured model for the length of this call. The cast
    // is needed because the pointer type takes a non-const object; the walk below only reads from
    // it.
    symmetrized.baseModelE.ptr(ebs_ObjectPtr(const_cast<vfv_CueModel&>(*model)));
    // A mapped model is mirrored about x = 0 in reference coordinates, before the map, so the
    // origin node decides where the centre line lies. Otherwise the line is the middle of the
    // sampling image: at width 100 it is 50, and x = 30 has its twin at 70.
    symmetrized.xCenterE = mappedA ? 0.0f : float(double(sampling.width()) * 0.5);
    walked = &symmetrized;
  }
  const int32 n = walked->size();
  // The symmetrized model lists each cue directly before its mirror, so its size is even and t + 1
  // stays in range.
  const int32 step = settingsA.symmetrizeModelE ? 2 : 1;
  outA.size(0, false);
  if (reserveA) {
    // Grows the vector to the model's full length once and cuts it back, ahead of the appending
    // below. Its length is 0 again before the walk either way.
    outA.size(walked->vecSize(), false);
    outA.size(0, true);
  }
  // Looked up once before the walk, so a wrong class throws even if the model has no cues.
  const auto* localMap = held<ets_VectorMap>(settingsA.localVectorMapE, signatureA,
                                             "local vector map", "ets_VectorMap");
  // Changes only the walk's own copy of the cue. A mapped cue loses its depth here; an unmapped
  // one keeps its position as it is.
  auto place = [&](vfv_CueInfo& infoA) {
    if (!mappedA) return;
    const ets_Float2DVec p = refMap.map(ets_Float2DVec(infoA.positionE.xE, infoA.positionE.yE));
    infoA.positionE = ets_Float3DVec(p.xE, p.yE, 0.0f);
  };
  ets_FloatVec v, mirror;
  for (int32 t = 0; t < n; t += step) {
    vfv_CueInfo info = walked->cueInfo(t);
    place(info);
    featureA(info, sampling, v);
    if (settingsA.symmetrizeModelE) {
      vfv_CueInfo twin = walked->cueInfo(t + 1);
      // The twin is mapped separately, after mirroring, so under a tilted or stretched map it need
      // not be the pixel mirror of the first point.
      place(twin);
      featureA(twin, sampling, mirror);
      // Joined before the local map, which therefore sees 16 values for two jets of 8 and can
      // combine both sides.
      v.add(mirror);
    }
    // The map may change the length, so the parts of outA need not be as long as the raw features.
    if (localMap != nullptr) v = localMap->map(v);
    outA.add(v);
  }
  float confidence = 1.0f;
  if (const auto* conf =
          held<ets_ScalarMap>(settingsA.confMapE, signatureA, "conf map", "ets_ScalarMap")) {
    // Sees the full joined vector. After the global map, which may keep only part of the values,
    // the result could be different.
    confidence = conf->map(outA);
  }
  if (const auto* global = held<ets_VectorMap>(settingsA.globalVectorMapE, signatureA,
                                               "global vector map", "ets_VectorMap")) {
    outA = global->map(outA);
  }
  vecA = outA;
  return confidence;
}

// The names before the equals signs must match the keys in vfv_readImageTrafoBlock(), and the
// padding keeps the values in one column.
void vfv_writeImageTrafoBlock(esm_OutStream& outA, const vfv_ImageTrafoSettings& settingsA,
                              bool mappedA, bool patchA) {
  const vfv_ImageTrafoSettings& s = settingsA;
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "image trafo =       ", s.imageTrafoE);
  if (mappedA) {
    esm_writeAligned(outA, "ref graph =         ", s.refGraphE);
    esm_writeAligned(outA, "ref distance =      ", s.refDistanceE);
    esm_writeAligned(outA, "origin id =         ", s.originIdE);
  }
  esm_writeAligned(outA, "cue model =         ", s.cueModelE);
  esm_writeAligned(outA, "symmetrize model =  ", s.symmetrizeModelE);
  if (patchA) esm_writeAligned(outA, "local img vec map = ", s.localImgVecMapE);
  esm_writeAligned(outA, "local vector map =  ", s.localVectorMapE);
  esm_writeAligned(outA, "conf map =          ", s.confMapE);
  esm_writeAligned(outA, "global vector map = ", s.globalVectorMapE);
  esm_endKeyedBlock(outA);
}

void vfv_readImageTrafoBlock(esm_InStream& inA, vfv_ImageTrafoSettings& settingsA, bool mappedA,
                             bool patchA) {
  vfv_ImageTrafoSettings& s = settingsA;
  // There is one key list for each combination of the two flags. A new setting has to go into
  // every list whose form writes it, and into the writer as well.
  if (mappedA && patchA) {
    esm_readKeyedBlock(
        inA, {esm_key("image trafo", s.imageTrafoE), esm_key("ref graph", s.refGraphE),
              esm_key("ref distance", s.refDistanceE), esm_key("origin id", s.originIdE),
              esm_key("cue model", s.cueModelE), esm_key("symmetrize model", s.symmetrizeModelE),
              esm_key("local img vec map", s.localImgVecMapE),
              esm_key("local vector map", s.localVectorMapE), esm_key("conf map", s.confMapE),
              esm_key("global vector map", s.globalVectorMapE)});
  } else if (mappedA) {
    esm_readKeyedBlock(
        inA, {esm_key("image trafo", s.imageTrafoE), esm_key("ref graph", s.refGraphE),
              esm_key("ref distance", s.refDistanceE), esm_key("origin id", s.originIdE),
              esm_key("cue model", s.cueModelE), esm_key("symmetrize model", s.symmetrizeModelE),
              esm_key("local vector map", s.localVectorMapE), esm_key("conf map", s.confMapE),
              esm_key("global vector map", s.globalVectorMapE)});
  } else if (patchA) {
    esm_readKeyedBlock(
        inA, {esm_key("image trafo", s.imageTrafoE), esm_key("cue model", s.cueModelE),
              esm_key("symmetrize model", s.symmetrizeModelE),
              esm_key("local img vec map", s.localImgVecMapE),
              esm_key("local vector map", s.localVectorMapE), esm_key("conf map", s.confMapE),
              esm_key("global vector map", s.globalVectorMapE)});
  } else {
    esm_readKeyedBlock(
        inA, {esm_key("image trafo", s.imageTrafoE), esm_key("cue model", s.cueModelE),
              esm_key("symmetrize model", s.symmetrizeModelE),
              esm_key("local vector map", s.localVectorMapE), esm_key("conf map", s.confMapE),
              esm_key("global vector map", s.globalVectorMapE)});
  }
}
