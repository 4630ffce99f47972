/*
 * Takes one face from the carrier to a bit-image cue. inProcess() runs the landmark module on
 * dcrE, may stop at the confidence and distance check, then prepares the reference graph in
 * layoutE, scales it and shifts it so that the ulc node is the origin. The image is warped into
 * layoutE.faceE, from which vfh_BitImgCue makes the bits. layoutE is mutable working storage that
 * each run overwrites, so runs on one converter must not overlap.
 */
#include "Kernel/common/src/BinaryCue/BitImgConverter.h"

#include "Kernel/common/src/Basic/Version.h"
#include "Kernel/common/src/BinaryCue/BitImgCue.h"
#include "Kernel/common/src/Graphs/GraphFit.h"
#include "Kernel/common/src/Stream/Field.h"
#include "Kernel/common/src/VisualCue/IdCue.h"

namespace {

const char kBicSig[] = "void vfh_BitImgConverter::inProcess() const";
const ebs_BitField kBicAll(0xFFFFFFFFu);

// The XY position of the node with id idA; a graph without it throws.
ets_Float2DVec corner(const egp_SpatialGraph& graphA, int32 idA, const char* nameA) {
  const int32 i = graphA.index(idA);
  if (i < 0) throw ert_Error("%s:\nreference graph has no %s node (id %i)", kBicSig, nameA, idA);
  return graphA.position(i).xy();
}

}  // namespace

vfh_BitImgConverter& vfh_BitImgConverter::operator=(const vfh_BitImgConverter& cnvA) {
  if (this == &cnvA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  lmRefE = cnvA.lmRefE;
  refGraphE = cnvA.refGraphE;
  eyeDistanceE = cnvA.eyeDistanceE;
  warpImageE = cnvA.warpImageE;
  warpGraphE = cnvA.warpGraphE;
  ulcIdE = cnvA.ulcIdE;
  llcIdE = cnvA.llcIdE;
  filterRadiusE = cnvA.filterRadiusE;
  storeGraphE = cnvA.storeGraphE;
  minEyeDistanceE = cnvA.minEyeDistanceE;
  minConfidenceE = cnvA.minConfidenceE;
  return *this;
}

void vfh_BitImgConverter::inProcess() const {
  vfh_runLandmarks(lmRefE, dcrE);
  // This check reads the carrier dcrE, so it has to follow the landmark run.
  if (vfh_rejected(dcrE, minConfidenceE, minEyeDistanceE)) return;
  const eim_Image& image = dcrE.image(epi_MAIN_BYTE_IMAGE);
  const egp_SpatialGraph& landmarks = dcrE.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  layoutE.start(kBicSig, refGraphE);
  egp_SpatialGraph& g = layoutE.graphE;
  // Bending applies only to the rigid alignment; with warpImageE set, warpGraphE has no effect.
  if (!warpImageE && warpGraphE) layoutE.bend(landmarks);
  layoutE.scaleToEyes(kBicSig, eyeDistanceE);
  // The corners are read after bending and scaling, since both can change node positions. They are
  // copies, so the move below leaves a and b as they are.
  const ets_Float2DVec a = corner(g, ulcIdE, "ulc");
  const ets_Float2DVec b = corner(g, llcIdE, "llc");
  // Makes graph coordinates equal to pixel positions in the cut section: with ulc at (10, 20) and
  // llc at (74, 100), ulc goes to (0, 0) and the section is 64 x 80.
  g.move(ets_Float3DVec(-a.xE, -a.yE, 0.0f), kBicAll);
  const float bw = b.xE - a.xE, bh = b.yE - a.yE;
  // Written as a negated test so that a NaN extent is refused too.
  if (!(bw >= 1.0f && bh >= 1.0f)) {
    throw ert_Error("%s:\nthe section from the ulc to the llc node is empty (%g x %g pixels)", kBicSig,
                    bw, bh);
  }
  vfh_checkFaceSize(kBicSig, bw, bh);
  // The cast drops fractions, so 64.7 gives 64 columns; the check above ensures at least one
  // column and row.
  const int32 w = static_cast<int32>(bw), h = static_cast<int32>(bh);
  if (warpImageE) {
    // The two branches take the graphs in opposite order: the layout comes first for the map given
    // to warpInverse(), the landmarks first for the alignment given to warp(). Swapping either
    // pair would turn the mapping round.
    egp_rbfMap2D(g, landmarks, layoutE.rbfE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    layoutE.faceE.warpInverse(image, layoutE.rbfE, w, h);
  } else {
    layoutE.faceE.warp(image, egp_float2DAlt(landmarks, g, ets_RIGID_MIRROR), w, h);
  }
  vfh_BitImgCue cue;
  cue.create(layoutE.faceE, filterRadiusE);
  // g is already scaled and shifted, so the stored graph is in the pixel coordinates of the bit
  // image.
  if (storeGraphE) cue.refGraphE = g;
  const int32 imageId = dcrE.imageID();
  auto& idCue = static_cast<evc_IdCue&>(dcrE.set(epi_MAIN_VISUAL_CUE, ebs_classOf<evc_ID_CUE_ID>()));
  idCue.idE = imageId;
  idCue.cueCollectionRefE = cue;
}

esm_OutStream& vfh_BitImgConverter::writeData(esm_OutStream& outA) const {
  writeModuleHeader(outA);
  // readData() compares this number to decide which trailing fields exist, so a new field needs a
  // higher number and its own guard there.
  ebs_version(outA, pid(), 102, true);
  esm_writeAligned(outA, "lm ref =        ", lmRefE);
  esm_writeAligned(outA, "ref graph =     ", refGraphE);
  esm_writeAligned(outA, "eye distance =  ", eyeDistanceE);
  esm_writeAligned(outA, "warp image =    ", warpImageE);
  esm_writeAligned(outA, "warp graph =    ", warpGraphE);
  esm_writeAligned(outA, "ulc id =        ", ulcIdE);
  esm_writeAligned(outA, "llc id =        ", llcIdE);
  esm_writeAligned(outA, "filter radius = ", filterRadiusE);
  esm_writeAligned(outA, "store graph = ", storeGraphE);
  esm_writeAligned(outA, "min eye distance = ", minEyeDistanceE);
  esm_writeAligned(outA, "min confidence = ", minConfidenceE);
  return outA;
}

esm_InStream& vfh_BitImgConverter::readData(esm_InStream& inA) {
  // Read into a copy, so that a failure leaves the converter as it was.
  vfh_BitImgConverter c(*this);
  c.readModuleHeader(inA);
  const int32 v = ebs_version(inA, pid(), 102, true);
  esm_readField(inA, "lm ref", c.lmRefE);
  esm_readField(inA, "ref graph", c.refGraphE);
  esm_readField(inA, "eye distance", c.eyeDistanceE);
  esm_readField(inA, "warp image", c.warpImageE);
  esm_readField(inA, "warp graph", c.warpGraphE);
  esm_readField(inA, "ulc id", c.ulcIdE);
  esm_readField(inA, "llc id", c.llcIdE);
  esm_readField(inA, "filter radius", c.filterRadiusE);
  esm_readField(inA, "store graph", c.storeGraphE);
  if (v >= 101) esm_readField(inA, "min eye distance", c.minEyeDistanceE);
  if (v >= 102) esm_readField(inA, "min confidence", c.minConfidenceE);
  *this = c;
  return inA;
}
