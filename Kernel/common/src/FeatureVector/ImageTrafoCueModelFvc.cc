/*
 * Runs a feature-vector creator behind an optional image transform and passes cue-model calls on
 * to that creator. Both parts are held as general object references, so a wrong class is found
 * when the part is used and not when it is assigned. process() accepts any feature-vector creator,
 * while cueModelFvc() needs a cue-model creator; a wrapper can therefore run and still refuse its
 * cue-model calls.
 */
#include "Kernel/common/src/FeatureVector/ImageTrafoCueModelFvc.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FeatureVector/ImageTrafoFrame.h"
#include "Kernel/common/src/Graphs/SpatialGraph.h"
#include "Kernel/common/src/Image/ByteImage.h"
#include "Kernel/common/src/Runtime/Error.h"
#include "Kernel/common/src/Stream/KeyedBlock.h"
#include "Kernel/common/src/detector_interfaces/DownscaleImageTrafo.h"

vfv_ImageTrafoCueModelFvc& vfv_ImageTrafoCueModelFvc::operator=(
    const vfv_ImageTrafoCueModelFvc& creatorA) {
  if (this == &creatorA) return *this;
  imageTrafoE = creatorA.imageTrafoE;
  fvcE = creatorA.fvcE;
  return *this;
}

float vfv_ImageTrafoCueModelFvc::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                         ets_FloatVec& vecA) const {
  const char* const signature = VFV_IMAGE_TRAFO_PROCESS_SIG(vfv_ImageTrafoCueModelFvc);
  const ebs_Object* inner = fvcE.get();
  // A missing object and a wrong class both end as a null pointer. This is settled before the
  // transform runs, so no image work is done for a call that must fail.
  const auto* fvc = inner != nullptr && inner->is(vcv_FEATURE_VECTOR_CREATOR_ID)
                        ? dynamic_cast<const vcv_FeatureVectorCreator*>(inner)
                        : nullptr;
  if (fvc == nullptr) throw ert_Error("%s\ninvalid or missing fvcE", signature);
  const ebs_Object* trafoObject = imageTrafoE.get();
  // No transform is a valid state: the inner creator gets the caller's image and graph directly.
  if (trafoObject == nullptr) return fvc->process(imageA, graphA, vecA);
  const auto* trafo = trafoObject->is(vde_IMAGE_TRAFO_ID)
                          ? dynamic_cast<const vde_ImageTrafo*>(trafoObject)
                          : nullptr;
  if (trafo == nullptr) {
    throw ert_Error("%s\ninvalid imageTrafoE (%s)", signature, trafoObject->pid().nameE);
  }
  eim_ByteImage image;
  egp_SpatialGraph graph;
  // The graph is transformed along with the image so that its positions still fit the pixels.
  trafo->process(imageA, graphA, image, graph);
  return fvc->process(image, graph, vecA);
}

const vfv_CueModelFvc& vfv_ImageTrafoCueModelFvc::cueModelFvc() const {
  const ebs_Object* inner = fvcE.get();
  const auto* fvc = inner != nullptr && inner->is(vfv_CUE_MODEL_FVC_ID)
                        ? dynamic_cast<const vfv_CueModelFvc*>(inner)
                        : nullptr;
  if (fvc == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect fvcE",
                    "const vfv_CueModelFvc& "
                    "vfv_ImageTrafoCueModelFvc::cueModelFvc() const");
  }
  return *fvc;
}

vfv_CueModelFvc& vfv_ImageTrafoCueModelFvc::cueModelFvc() {
  ebs_Object* inner = fvcE.get();
  auto* fvc = inner != nullptr && inner->is(vfv_CUE_MODEL_FVC_ID)
                  ? dynamic_cast<vfv_CueModelFvc*>(inner)
                  : nullptr;
  if (fvc == nullptr) {
    throw ert_Error("%s:\nmissing or incorrect fvcE",
                    "vfv_CueModelFvc& vfv_ImageTrafoCueModelFvc::cueModelFvc()");
  }
  return *fvc;
}

esm_OutStream& vfv_ImageTrafoCueModelFvc::writeData(esm_OutStream& outA) const {
  ebs_version(outA, pid(), kVersion, true);
  esm_beginKeyedBlock(outA);
  esm_writeAligned(outA, "image trafo = ", imageTrafoE);
  esm_writeAligned(outA, "fvc =         ", fvcE);
  return esm_endKeyedBlock(outA);
}

esm_InStream& vfv_ImageTrafoCueModelFvc::readData(esm_InStream& inA) {
  ebs_version(inA, pid(), kVersion, true);
  // Both references are read into locals and assigned only after the whole block is read. If
  // reading throws, neither member has been reassigned.
  ebs_ObjectRef trafo = imageTrafoE, fvc = fvcE;
  esm_readKeyedBlock(inA, {esm_key("image trafo", trafo), esm_key("fvc", fvc)});
  imageTrafoE = trafo;
  fvcE = fvc;
  return inA;
}
