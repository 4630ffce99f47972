/*
 * Turns a face image and its landmarks into one normalised feature vector. inProcess() runs the
 * landmark step, lays the face out by the reference graph and eye distance, and cuts a square
 * patch around each position. Each patch becomes a vector that is optionally mapped, freed of its
 * mean and normalised; the joined vector is optionally mapped and normalised again, then stored as
 * a cue under the image's id. writeData() and readData() keep the settings in one fixed order.
 */
#include "Kernel/common/src/BinaryCue/AdvancedConverter.h"

#include <algorithm>
#include <cmath>

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/FaceRecognition/FeatureVectorCreator.h"
#include "Kernel/common/src/SimilarityMaps/Functions.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/Tensor/Map.h"
#include "Kernel/common/src/Tensor/Rect.h"
#include "Kernel/common/src/VisualCue/FloatCue.h"
#include "Kernel/common/src/VisualCue/IdCue.h"

namespace {

const char kAdvSig[] = "void vfh_AdvancedConverter::inProcess() const";

// The vector map a reference holds; null for an empty one, a throw for
// anything else.
const ets_VectorMap* vectorMap(const ebs_ObjectRef& refA, const char* nameA) {
  if (refA.empty()) return nullptr;
  const auto* map = dynamic_cast<const ets_VectorMap*>(refA.get());
  if (map == nullptr) {
    throw ert_Error("%s:\n%s is a %s, not a vector map", kAdvSig, nameA, refA.get()->pid().nameE);
  }
  return map;
}

// A patch centre: rounded, halves to even, and reduced to 16 bits.
int32 centre(float vA) {
  // The clamp keeps the first cast within int32, and NaN ends up at the upper bound. 2.5 gives 2
  // and 3.5 gives 4; 40000 wraps to -25536 in 16 bits.
  return static_cast<int16>(static_cast<int32>(std::nearbyint(std::max(-2e9f, std::min(2e9f, vA)))));
}

}  // namespace

// Copies the settings only; the working members layoutE, patchE and vecE, which inProcess() fills,
// stay as they are.
vfh_AdvancedConverter& vfh_AdvancedConverter::operator=(const vfh_AdvancedConverter& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  lmRefE = cnvA.lmRefE;
  refGraphE = cnvA.refGraphE;
  eyeDistanceE = cnvA.eyeDistanceE;
  patchWidthE = cnvA.patchWidthE;
  patchBitE = cnvA.patchBitE;
  warpImageE = cnvA.warpImageE;
  localVecMapE = cnvA.localVecMapE;
  globalVecMapE = cnvA.globalVecMapE;
  return *this;
}

void vfh_AdvancedConverter::inProcess() const {
  vfh_runLandmarks(lmRefE, dcrE);
  const eim_Image& image = dcrE.image(epi_MAIN_BYTE_IMAGE);
  const egp_SpatialGraph& landmarks = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  // Both maps are resolved before the layout starts, so a reference of the wrong class throws
  // early.
  const ets_VectorMap* local = vectorMap(localVecMapE, "local vec map");
  const ets_VectorMap* global = vectorMap(globalVecMapE, "global vec map");
  layoutE.start(kAdvSig, refGraphE);
  layoutE.scaleToEyes(kAdvSig, eyeDistanceE);
  const ege_Cluster2D positions = layoutE.patches(kAdvSig, image, landmarks,
                                                  vfr_nodeMask(patchBitE), patchWidthE, warpImageE);
  // Halving drops the remainder: widths 14 and 15 both give 7, and a centre at 40 then spans 33 to
  // 47.
  const int32 hw = patchWidthE >> 1;
  // Empties the vector of the previous run, since the loop only appends.
  vecE.size(0, false);
  for (int32 i = 0; i < positions.size(); ++i) {
    const int32 cx = centre(positions[i].xE), cy = centre(positions[i].yE);
    patchE.copy(layoutE.faceE, ets_IntRect(cx - hw, cy - hw, cx + hw, cy + hw));
    ets_FloatVec v = vfs_convert(patchE);
    if (local != nullptr) v = local->map(v);
    // Taken after the local map, which may change the length.
    const int32 n = v.size();
    // An empty vector would divide by zero in the mean.
    if (n > 0) {
      float sum = 0.0f;
      for (int32 k = 0; k < n; ++k) sum += v[k];
      const float mean = sum / static_cast<float>(n);
      // Removes an offset shared by the whole vector: 1, 2, 6 with mean 3 become -2, -1, 3.
      for (int32 k = 0; k < n; ++k) v[k] -= mean;
      v.normalize();
    }
    for (int32 k = 0; k < n; ++k) vecE.add(v[k]);
  }
  // Works on the joined vector, so its input length depends on the number of patches and the
  // length of each.
  if (global != nullptr) vecE = global->map(vecE);
  vecE.normalize();
  evc_FloatCue cue;
  cue.vecE = vecE;
  cue.fermiCenterE = 0.0f;
  cue.fermiFactorE = 4.0f;
  const int32 imageId = dcrE.imageID();
  // The static_cast relies on set() returning an object of the class id passed to it.
  auto& idCue = static_cast<evc_IdCue&>(dcrE.set(epi_MAIN_VISUAL_CUE, ebs_classOf<evc_ID_CUE_ID>()));
  idCue.idE = imageId;
  idCue.cueCollectionRefE = cue;
}

esm_OutStream& vfh_AdvancedConverter::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  // The bare form leaves out the class name: "1.00" and a newline in text, the integer 100 in
  // binary. readData() must use the same flag.
  ebs_version(outA, pid(), 100, true);
  esm_writeAligned(outA, "lm ref =       ", lmRefE);
  esm_writeAligned(outA, "ref graph =    ", refGraphE);
  esm_writeAligned(outA, "eye distance = ", eyeDistanceE);
  esm_writeAligned(outA, "patch width =  ", patchWidthE);
  esm_writeAligned(outA, "patch bit =    ", patchBitE);
  esm_writeAligned(outA, "warp image =   ", warpImageE);
  esm_writeAligned(outA, "local vec map =  ", localVecMapE);
  esm_writeAligned(outA, "global vec map = ", globalVecMapE);
  return outA;
}

esm_InStream& vfh_AdvancedConverter::readData(esm_InStream& inA) {
  // Read into a copy, so that a failure leaves the converter as it was.
  vfh_AdvancedConverter c(*this);
  c.readModuleHeader(inA);
  // Throws for data newer than 1.00; the returned number is not used, so older data is read with
  // the same fields.
  ebs_version(inA, pid(), 100, true);
  esm_readField(inA, "lm ref", c.lmRefE);
  esm_readField(inA, "ref graph", c.refGraphE);
  esm_readField(inA, "eye distance", c.eyeDistanceE);
  esm_readField(inA, "patch width", c.patchWidthE);
  esm_readField(inA, "patch bit", c.patchBitE);
  esm_readField(inA, "warp image", c.warpImageE);
  esm_readField(inA, "local vec map", c.localVecMapE);
  esm_readField(inA, "global vec map", c.globalVecMapE);
  *this = c;
  return inA;
}
